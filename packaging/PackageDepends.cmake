# Read by cpack (CPACK_PROJECT_CONFIG_FILE): the package's Depends are the packages named in the
# configuration followed by the libraries the installed binaries link, as dpkg-shlibdeps finds
# them. CPack's own scan would find them too, but it also adds maintainer scripts that run
# ldconfig for the report library, which sits in a folder of its own that no loader path holds.
# TARVELL_PACKAGE_BINARIES lists the built binaries.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(work "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/shlibdeps")
# dpkg-shlibdeps wants to run in a source package: a control file naming nothing is enough.
file(WRITE "${work}/debian/control" "")
set(args)
foreach(binary IN LISTS TARVELL_PACKAGE_BINARIES)
  list(APPEND args "-e${binary}")
endforeach()
execute_process(COMMAND dpkg-shlibdeps -O ${args}
  WORKING_DIRECTORY "${work}"
  OUTPUT_VARIABLE shlibs ERROR_VARIABLE errors RESULT_VARIABLE rc
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT shlibs MATCHES "^shlibs:Depends=(.+)$")
  message(FATAL_ERROR "dpkg-shlibdeps failed (${rc}): ${errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${CMAKE_MATCH_1}")
