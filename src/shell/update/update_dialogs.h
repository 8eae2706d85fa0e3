#pragma once

// What the update flow says to the user: three plain messages and the restart
// prompt, built from the texts and the versions they name.

#include <string_view>

#include "host/host.h"

namespace kx {

host::MessageDialog update_check_failed_message();
// `running_version`: this build's version, as the pages' configuration carries it.
host::MessageDialog no_update_message(std::string_view running_version);
host::MessageDialog update_download_failed_message();
// `new_version`: the offered version in semantic-version form, without "v".
host::MessageDialog restart_prompt(std::string_view new_version);

}  // namespace kx
