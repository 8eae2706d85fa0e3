#include "shell/startup.h"

// Called by the launcher (launcher_main.cpp) once no running shell took this
// start's arguments.
extern "C" __attribute__((visibility("default"))) int korvexa_shell_main(int argc, char** argv) {
  kx::start(argc, argv);
}
