#pragma once

// The built-in pages' addresses: which addresses are theirs and how the start
// page is named. Both the shell and the host decide by it, so it sits beside
// the contract rather than among the host's own rules.

#include <string>
#include <string_view>

#include "url/url.h"

namespace kx::host {

// The splash page, the first page of every start; the offline, failure and
// "page ended" cards are the same page with a query.
inline constexpr std::string_view kStartPagePath = "/index.html";

// Whether `url` is one of the built-in pages: the built-in asset origin
// exactly, the shell's own scheme and reserved host with no port and no user
// name (a port makes another origin, which the host serves nothing under).
bool is_builtin_page(const url::Url& url);
// Whether `url` names the built-in pages in any platform's form: this one's
// (is_builtin_page), or http(s) under the reserved host, where a platform
// serves them so. The same rule for the port and user name.
bool names_builtin_pages(const url::Url& url);

// The start page's address under the built-in asset origin; with
// `encoded_query` (form-encoded pairs, without the "?") after a "?".
std::string start_page_address(std::string_view encoded_query = {});

}  // namespace kx::host
