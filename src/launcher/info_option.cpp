/*
 * Recognises --version or --help only as the sole argument; any other count, a null argv[1] or
 * other text gives none.
 */
#include "launcher/info_option.h"

#include <string_view>

namespace kx::launcher {

InfoOption info_option(int argc, const char* const* argv) {
  if (argc != 2 || !argv[1]) return InfoOption::none;
  const std::string_view arg = argv[1];
  if (arg == "--version") return InfoOption::version;
  if (arg == "--help") return InfoOption::help;
  return InfoOption::none;
}

}  // namespace kx::launcher
