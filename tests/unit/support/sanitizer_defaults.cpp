// Linked into every unit test executable of the instrumented build only. The
// sanitizers read these before ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS,
// so a setting given there for one run still wins.

#define KX_SYMBOLIZER "external_symbolizer_path='" KX_LLVM_SYMBOLIZER "'"

extern "C" {

// A report ends the test with a failure: nothing is only printed. Stack use
// after return and the order of initialisers are off by default.
const char* __asan_default_options() {
  return "halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1"
         ":check_initialization_order=1:strict_init_order=1:" KX_SYMBOLIZER;
}

const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1:" KX_SYMBOLIZER;
}

// What the libraries we use keep until the process ends is listed, with the
// reason, in the suppressions file; a leak of our own fails the test.
const char* __lsan_default_options() {
  return "suppressions='" KX_LSAN_SUPPRESSIONS "':print_suppressions=0";
}
}
