# Hardening of everything the project compiles, the flags Debian builds its own
# packages with (dpkg-buildflags, hardening=+all): stack protector and stack clash
# protection, checked format strings, _FORTIFY_SOURCE where the code is optimised
# (it needs -O and warns without it), control-flow protection on x86, position
# independent executables, and a read-only relocation table resolved at start
# (relro with bindnow). The shell is a module that the launcher loads with
# dlopen: with bindnow a missing symbol fails that load at once, not midway
# through a session.
#
# Off by default in the fuzz build: the sanitizers bring their own checks and
# _FORTIFY_SOURCE hides faults from AddressSanitizer.
if(KORVEXA_FUZZ)
  set(_kx_hardening_default OFF)
else()
  set(_kx_hardening_default ON)
endif()
option(KORVEXA_HARDENING "Compile and link with the hardening flags of Debian's packages"
       ${_kx_hardening_default})

if(KORVEXA_HARDENING)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat
                      -Werror=format-security
                      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE>"
                      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
    add_compile_options(-fcf-protection)
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
