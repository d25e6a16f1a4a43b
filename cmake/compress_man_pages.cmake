# Run by CPack on the files staged for a Linux package (CPACK_PRE_BUILD_SCRIPTS):
# a man page installed as it stands in the sources (by a plain install(FILES))
# gets the project() version in its .TH line and is compressed, as Debian
# wants every manual page. Those from kelm_man_pages() are compressed already.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.[1-9]")
list(FILTER pages INCLUDE REGEX "/man/man[1-9]/[^/]+\\.[1-9]$")
foreach(page IN LISTS pages)
  file(READ "${page}" text)
  string(REGEX REPLACE "(\\.TH [^\n]*\"kelmtok )[^\"]*\"" "\\1${CPACK_PACKAGE_VERSION}\"" text
    "${text}")
  file(WRITE "${page}" "${text}")
  execute_process(COMMAND "${CPACK_KELMTOK_GZIP}" -9n -f "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not compress ${page}")
  endif()
  message(STATUS "compressed ${page}")
endforeach()
