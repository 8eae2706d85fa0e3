# CPack pre-build script for the Debian package, run on the staged files before
# the package is made. Other generators are left alone (their shells stay
# "unknown").
#
# 1. Strips the launcher and the shell as Debian's own packages are stripped
#    (dh_strip): no symbol table, no debug information, no .comment or .note.
# 2. Marks the shell "deb", so it leaves its updates to the package archive. This
#    comes after stripping: the marker is an allocated section, which strip keeps
#    as it is, and set-package-kind checks its size before writing.
# 3. Names the packages the two binaries need (dpkg-shlibdeps) in Depends. CPack
#    can do this itself (CPACK_DEBIAN_PACKAGE_SHLIBDEPS), but then it also sees
#    the shell module below usr/lib and adds ldconfig calls to the maintainer
#    scripts; a private module that nothing links needs no ldconfig.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

file(GLOB_RECURSE modules "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/lib/korvexa/korvexa-shell.so")
file(GLOB_RECURSE launchers "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/korvexa")
list(LENGTH modules module_count)
list(LENGTH launchers launcher_count)
if(NOT module_count EQUAL 1 OR NOT launcher_count EQUAL 1)
  message(FATAL_ERROR "expected one bin/korvexa and one lib/korvexa/korvexa-shell.so under "
                      "${CPACK_TEMPORARY_INSTALL_DIRECTORY}, found: ${launchers} ${modules}")
endif()

function(kx_run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}${err}")
  endif()
  set(kx_run_output "${out}" PARENT_SCOPE)
endfunction()

kx_run("stripping ${launchers}" "${CPACK_KX_STRIP}" --remove-section=.comment
       --remove-section=.note "${launchers}")
kx_run("stripping ${modules}" "${CPACK_KX_STRIP}" --remove-section=.comment --remove-section=.note
       --strip-unneeded "${modules}")
kx_run("marking ${modules} as a Debian package" "${CPACK_KX_SET_PACKAGE_KIND}" "${modules}" deb
       "${modules}")
# The marker's copy is written with the executable bits; a module is not run.
file(CHMOD "${modules}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# dpkg-shlibdeps wants a debian/control to stand in for a source package; an
# empty one in a folder of its own does.
set(shlibs "${CPACK_TOPLEVEL_DIRECTORY}/kx-shlibdeps")
file(REMOVE_RECURSE "${shlibs}")
file(WRITE "${shlibs}/debian/control" "")
execute_process(COMMAND dpkg-shlibdeps -O "${launchers}" "${modules}"
                WORKING_DIRECTORY "${shlibs}"
                RESULT_VARIABLE result OUTPUT_VARIABLE depends ERROR_VARIABLE err)
file(REMOVE_RECURSE "${shlibs}")
if(NOT result EQUAL 0 OR NOT depends MATCHES "^shlibs:Depends=")
  message(FATAL_ERROR "dpkg-shlibdeps (dpkg-dev) could not name the packages:\n${depends}${err}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" depends "${depends}")
string(STRIP "${depends}" depends)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
