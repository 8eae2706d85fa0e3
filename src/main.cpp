/*
 * Hands control to kx::start, which ends the process itself.
 */
#include "lib/startup.h"

int main(int argc, char** argv) { kx::start(argc, argv); }
