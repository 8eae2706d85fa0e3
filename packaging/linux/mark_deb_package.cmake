# CPack pre-build script: the Debian package's shell gets package kind "deb", so
# it leaves its updates to the package archive. Other generators are left alone
# (their shells stay "unknown").
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(GLOB_RECURSE executables "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/lib/korvexa/korvexa-shell.so")
if(NOT executables)
  message(FATAL_ERROR "no lib/korvexa/korvexa-shell.so under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(exe IN LISTS executables)
  execute_process(COMMAND "${CPACK_KX_SET_PACKAGE_KIND}" "${exe}" deb "${exe}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "could not mark ${exe} as a Debian package")
  endif()
endforeach()
