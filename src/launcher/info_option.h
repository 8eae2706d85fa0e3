#pragma once

// The two questions a user may ask the program on the command line without
// starting it: which version it is and how it is used. They are answered by
// the launcher itself, before any hand-over, so they are answered the same
// whether a shell runs already or not.

namespace kx::launcher {

enum class InfoOption {
  none,     // an ordinary start (with or without a link)
  version,  // print the version and end
  help,     // print the usage and end
};

// Only an option that stands alone after the program path counts: with
// anything beside it the start behaves as every other start does.
InfoOption info_option(int argc, const char* const* argv);

}  // namespace kx::launcher
