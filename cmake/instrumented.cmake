# Whether this build is instrumented: compiled or linked with -fsanitize, as a
# developer configures a build to hunt a memory fault (or the `fuzz` preset).
# Worked out from the flags at every configure, so it never outlives them.
#
# Two things follow from it. Its binaries need the sanitizer runtimes, which no
# bundle to ship may depend on (kx_bundle). And they run several times slower
# than the product, so a test's time limit, set for the ordinary build, is
# stretched here (kx_test_timeout): ctest's --timeout only sets a limit for
# tests that have none of their own.
set(_kx_flags "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}"
              "${CMAKE_SHARED_LINKER_FLAGS} ${CMAKE_MODULE_LINKER_FLAGS}")
if(CMAKE_BUILD_TYPE)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" _kx_config)
  foreach(kind C_FLAGS CXX_FLAGS EXE_LINKER_FLAGS SHARED_LINKER_FLAGS MODULE_LINKER_FLAGS)
    string(APPEND _kx_flags " ${CMAKE_${kind}_${_kx_config}}")
  endforeach()
endif()
if(_kx_flags MATCHES "(^| )-fsanitize=")
  set(KX_INSTRUMENTED_BUILD ON CACHE INTERNAL "The build is compiled with -fsanitize")
  set(KX_TEST_TIME_FACTOR 4)
  message(STATUS "Instrumented build (-fsanitize): test bundles list the sanitizer runtimes, "
                 "no bundle to ship can be made, test time limits x${KX_TEST_TIME_FACTOR}")
else()
  set(KX_INSTRUMENTED_BUILD OFF CACHE INTERNAL "The build is compiled with -fsanitize")
  set(KX_TEST_TIME_FACTOR 1)
endif()

# Sets the time limit of the test `name`, whose run in the ordinary build fits
# in `seconds`, stretched in an instrumented build.
function(kx_test_timeout name seconds)
  math(EXPR limit "${seconds} * ${KX_TEST_TIME_FACTOR}")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${limit})
endfunction()
