#pragma once

// The one road by which the shell hands an address to the desktop: web, mail and
// telephone addresses only, so a page can never make the shell start a handler
// for files, other programs' schemes or anything else.

#include <string_view>

#include "host/host.h"
#include "url/url.h"

namespace kx::shell {

// True for the schemes the desktop may be asked to open: tel, http, https, mailto.
bool system_opener_accepts(std::string_view scheme);

// Hands url's full text to the desktop's default handler when its scheme is
// accepted; otherwise does nothing. Returns at once; failures are silent.
void open_with_system(host::Host& host, const url::Url& url);

}  // namespace kx::shell
