#include "host/gtk/restart.h"

#include <glib.h>

#include <cstdio>
#include <vector>

#include "common/gobject_ptr.h"

namespace kx::host::gtk {

std::string running_executable() {
  GCharPtr exe(g_file_read_link("/proc/self/exe", nullptr));
  return exe ? std::string(exe.get()) : std::string();
}

void start_executable(const std::string& executable, int argc, char** argv,
                      const std::string& failed_message) {
  std::fflush(nullptr);
  std::vector<char*> args;
  args.push_back(const_cast<char*>(executable.c_str()));
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  GError* raw = nullptr;
  if (!g_spawn_async(nullptr, args.data(), nullptr,
                     GSpawnFlags(G_SPAWN_FILE_AND_ARGV_ZERO | G_SPAWN_CHILD_INHERITS_STDIN),
                     nullptr, nullptr, nullptr, &raw)) {
    // This one still ends cleanly; the user starts the shell again by hand.
    GErrorPtr error(raw);
    std::fprintf(stderr, "%scannot start %s again: %s\n", failed_message.c_str(),
                 executable.c_str(), error->message);
  }
}

}  // namespace kx::host::gtk
