#pragma once

// A property a fuzz target checks beyond "no crash". A broken property aborts,
// which libFuzzer reports as a crash and saves the input for.

#include <cstdio>
#include <cstdlib>

namespace kx::fuzz {

[[noreturn]] inline void property_failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
  std::abort();
}

}  // namespace kx::fuzz

#define KX_FUZZ_CHECK(condition) \
  ((condition) ? void(0) : ::kx::fuzz::property_failed(#condition, __FILE__, __LINE__))
