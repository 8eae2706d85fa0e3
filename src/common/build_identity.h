#pragma once

#include <string_view>

namespace kx::build {

// What sets one shell executable apart from the others built from the same
// tree: its version, and the update server and release key it trusts. Each
// shell executable carries its own definitions (kx_shell_executable), so a test
// build of another version or with a test key needs no second build of the
// project; everything else (unit tests, tools) gets the build's own values.

// The application's version in semantic-version form, e.g. "0.1.1".
std::string_view version();

// The update manifest's URL: the public origin followed by /desktop/latest.json.
std::string_view update_endpoint();

// The release signing key: base64 of a minisign public-key file.
std::string_view update_pubkey();

// Seconds from the update thread's start to its first check.
long long update_first_check_seconds();

}  // namespace kx::build
