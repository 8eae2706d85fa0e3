#pragma once

// What the update flow says to the user: four plain messages and the restart
// prompt, built from the texts and the versions they name.

#include <string_view>

#include "host/host.h"

namespace kx::shell {

host::MessageDialog update_check_failed_message();
// `running_version`: this build's version, as the pages' configuration carries it.
host::MessageDialog no_update_message(std::string_view running_version);
host::MessageDialog update_download_failed_message();
// `new_version`: the offered version in semantic-version form, without "v".
host::MessageDialog restart_prompt(std::string_view new_version);
// The update to `failed_version` did not start; `running_version` runs.
host::MessageDialog update_rolled_back_message(std::string_view failed_version,
                                               std::string_view running_version);

}  // namespace kx::shell
