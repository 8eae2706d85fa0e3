#include "shell/startup.h"

// Called by the launcher (src/launcher/shell_module.cpp) once no running shell took this
// start's arguments; the launcher and this module always come from one bundle.
extern "C" __attribute__((visibility("default"))) int korvexa_shell_main(int argc, char** argv,
                                                                         int health_fd) {
  kx::shell::start(argc, argv, health_fd);
}
