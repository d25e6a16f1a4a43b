# What is installed besides the commands (kelmtok, kelmlist, kelmbin,
# kelmcheck, kelmdisk and kelmtape), and the release packages CPack
# makes of it, all named from the one project() version:
#   Linux:   kelmtok_<version>_amd64.deb, kelmtok-<version>-linux-<cpu>.tar.gz
#   Windows: kelmtok-<version>-win64.zip
#   sources: kelmtok-<version>-source.tar.gz (cpack --config CPackSourceConfig.cmake)
# Build them with `cmake --build DIR --target package` (and package_source).

include(GNUInstallDirs)

# A Windows zip is unpacked and run where it stands: the commands, the README
# and the licence sit side by side at its top.
if(WIN32)
  set(KELMTOK_INSTALL_BINDIR .)
  set(KELMTOK_INSTALL_DOCDIR .)
else()
  set(KELMTOK_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(KELMTOK_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
endif()

find_program(KELMTOK_GZIP gzip)
set(KELMTOK_MAINTAINER "the kelmtok authors <kelmtok@example.org>" CACHE STRING
  "The Debian package's maintainer, name and mail address")
find_program(KELMTOK_GROFF groff)

# Installs the man pages man/NAME.1, their .TH line carrying the project()
# version: compressed into share/man/man1 (as Debian wants them), or, for
# Windows, rendered as plain text NAME.txt beside the commands.
function(kelm_man_pages)
  foreach(name IN LISTS ARGN)
    set(source "${PROJECT_SOURCE_DIR}/man/${name}.1")
    set(page "${PROJECT_BINARY_DIR}/man/${name}.1")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    file(READ "${source}" text)
    string(REGEX REPLACE "(\\.TH [^\n]*\"kelmtok )[^\"]*\"" "\\1${PROJECT_VERSION}\"" text
      "${text}")
    file(WRITE "${page}.new" "${text}")
    # Rewritten only when changed, so that nothing is rebuilt for nothing.
    configure_file("${page}.new" "${page}" COPYONLY)
    if(WIN32)
      if(KELMTOK_GROFF)
        add_custom_command(OUTPUT "${page}.txt"
          COMMAND "${KELMTOK_GROFF}" -man -Tascii -P-cbou "${page}" > "${page}.lf"
          COMMAND "${CMAKE_COMMAND}" -Dcrlf_in=${page}.lf -Dcrlf_out=${page}.txt
            -P "${PROJECT_SOURCE_DIR}/cmake/crlf_text.cmake"
          DEPENDS "${page}" "${PROJECT_SOURCE_DIR}/cmake/crlf_text.cmake" VERBATIM)
        add_custom_target(${name}_man_page ALL DEPENDS "${page}.txt")
        install(FILES "${page}.txt" DESTINATION ${KELMTOK_INSTALL_DOCDIR} RENAME ${name}.txt)
      else()
        message(STATUS "groff not found: the Windows package holds no ${name} manual")
      endif()
    elseif(KELMTOK_GZIP)
      # -n: no name or time stamp in the archive, so that builds agree.
      add_custom_command(OUTPUT "${page}.gz"
        COMMAND "${KELMTOK_GZIP}" -9n -c "${page}" > "${page}.gz"
        DEPENDS "${page}" VERBATIM)
      add_custom_target(${name}_man_page ALL DEPENDS "${page}.gz")
      install(FILES "${page}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    else()
      install(FILES "${page}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endforeach()
endfunction()

# The README with the docs/ it links to, and the licence: as the
# machine-readable copyright file Debian asks for beside it, or as
# LICENSE.txt in the Windows zip. The zip's text files have CR LF line ends,
# as Windows's own editors expect.
file(GLOB kelm_docs RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/docs/*.md")
file(GLOB kelm_doc_pictures CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/docs/*.png")
install(FILES ${kelm_doc_pictures} DESTINATION ${KELMTOK_INSTALL_DOCDIR}/docs)
if(WIN32)
  foreach(doc README.md LICENSE ${kelm_docs})
    set(crlf_in "${PROJECT_SOURCE_DIR}/${doc}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${crlf_in}")
    set(crlf_out "${PROJECT_BINARY_DIR}/crlf/${doc}.new")
    include("${PROJECT_SOURCE_DIR}/cmake/crlf_text.cmake")
    configure_file("${crlf_out}" "${PROJECT_BINARY_DIR}/crlf/${doc}" COPYONLY)
  endforeach()
  install(FILES "${PROJECT_BINARY_DIR}/crlf/README.md" DESTINATION ${KELMTOK_INSTALL_DOCDIR})
  install(FILES "${PROJECT_BINARY_DIR}/crlf/LICENSE" DESTINATION ${KELMTOK_INSTALL_DOCDIR}
    RENAME LICENSE.txt)
  foreach(doc ${kelm_docs})
    install(FILES "${PROJECT_BINARY_DIR}/crlf/${doc}" DESTINATION ${KELMTOK_INSTALL_DOCDIR}/docs)
  endforeach()
else()
  install(FILES README.md DESTINATION ${KELMTOK_INSTALL_DOCDIR})
  foreach(doc ${kelm_docs})
    install(FILES ${doc} DESTINATION ${KELMTOK_INSTALL_DOCDIR}/docs)
  endforeach()
  file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license)
  # The licence text below the copyright line, as a paragraph of the
  # copyright file: each line indented, an empty line written " .".
  string(REGEX REPLACE "^.*Copyright[^\n]*\n\n" "" license_terms "${license}")
  string(REGEX REPLACE "\n$" "" license_terms "${license_terms}")
  string(REGEX REPLACE "\n\n" "\n.\n" license_terms "${license_terms}")
  string(REGEX REPLACE "\n" "\n " license_terms "${license_terms}")
  file(WRITE "${PROJECT_BINARY_DIR}/copyright.new"
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: kelmtok\n"
    "\n"
    "Files: *\n"
    "Copyright: 2026 the kelmtok authors\n"
    "License: Expat\n"
    " ${license_terms}\n")
  configure_file("${PROJECT_BINARY_DIR}/copyright.new" "${PROJECT_BINARY_DIR}/copyright" COPYONLY)
  install(FILES "${PROJECT_BINARY_DIR}/copyright" DESTINATION ${KELMTOK_INSTALL_DOCDIR})

  # A package that is its own upstream carries a changelog.gz: one entry
  # for the version, dated by SOURCE_DATE_EPOCH where that is set.
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE "${PROJECT_BINARY_DIR}/changelog.new"
    "kelmtok (${PROJECT_VERSION}) unstable; urgency=medium\n"
    "\n"
    "  * Release ${PROJECT_VERSION}: see README.md.\n"
    "\n"
    " -- ${KELMTOK_MAINTAINER}  ${changelog_date}\n")
  if(KELMTOK_GZIP)
    add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/changelog.gz"
      COMMAND "${KELMTOK_GZIP}" -9n -c "${PROJECT_BINARY_DIR}/changelog.new"
        > "${PROJECT_BINARY_DIR}/changelog.gz"
      DEPENDS "${PROJECT_BINARY_DIR}/changelog.new" VERBATIM)
    add_custom_target(changelog ALL DEPENDS "${PROJECT_BINARY_DIR}/changelog.gz")
    install(FILES "${PROJECT_BINARY_DIR}/changelog.gz" DESTINATION ${KELMTOK_INSTALL_DOCDIR})
  endif()
endif()

set(CPACK_PACKAGE_NAME kelmtok)
set(CPACK_PACKAGE_VENDOR "the kelmtok authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "convert BASIC listings to tokenised .vz program images and back")
# Debian shows the lines as they are: each under 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "kelmtok turns a BASIC program written as a plain text listing (DOS line\n"
  "ends) into the tokenised program image (.vz) that an 8-bit home computer's\n"
  "BASIC loads at address 0x7AE9: every keyword crunched to its one-byte token\n"
  "as the machine's own BASIC stores it, every line linked to the next, for\n"
  "emulators and the real hardware. kelmlist lists such an image as a listing\n"
  "again, checking its chain of lines, and a machine-code image as Z80\n"
  "assembly that z80asm and pasmo assemble back; kelmbin wraps an assembled\n"
  "binary as a machine-code image. kelmcheck says where the machine will\n"
  "not do what a listing means, typed at its prompt or loaded as an image.\n"
  "kelmtape puts an image on cassette audio for the machine to load, and\n"
  "recovers the programs on a tape from a recording of it (WAV, FLAC, MP3,\n"
  "Ogg Vorbis, Opus and more). kelmdisk lists, extracts, adds and removes\n"
  "the files on the machine's floppy disk images (.dsk) and makes new ones.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES TRUE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "kelmtok-${PROJECT_VERSION}-win64")
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" system)
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME "kelmtok-${PROJECT_VERSION}-${system}")
  find_program(KELMTOK_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(KELMTOK_DPKG_SHLIBDEPS)
    list(APPEND CPACK_GENERATOR DEB)
  else()
    message(STATUS "dpkg-shlibdeps not found (Debian: dpkg-dev): no .deb package")
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # kelmtok_<version>_<architecture>.deb
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KELMTOK_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries the commands link (kelmtape: libsndfile too), as
  # dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # Any man page not installed through kelm_man_pages() is put right in the
  # package all the same.
  set(CPACK_KELMTOK_GZIP "${KELMTOK_GZIP}")
  set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/compress_man_pages.cmake")
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME "kelmtok-${PROJECT_VERSION}-source")
# Build folders, the repository, npm's packages and images left by a run.
set(CPACK_SOURCE_IGNORE_FILES
  "/build[^/]*/" "/\\\\.git/" "/\\\\.git$" "/node_modules/" "\\\\.vz$" "/Testing/")

include(CPack)
