# What `cmake --install` puts where, and the Debian package that `cpack -G DEB`
# makes of it. Included by the top-level CMakeLists.txt after the kelvo target.
#
#   bin/kelvo                      the program (installed by the top level)
#   bin/kelvo-sjis-view            scripts/sjis-view: Shift-JIS output to UTF-8
#   share/man/man1/kelvo.1         manual pages, English: kelvo and
#   share/man/man1/kelvo-sjis-view.1   kelvo-sjis-view
#   share/man/ja/man1/...          the same two in Japanese (UTF-8)
#   share/doc/kelvo/README.md
#   share/doc/kelvo/copyright      LICENSE in Debian's machine-readable form
#   share/doc/kelvo/changelog      this version's entry (gzipped in the package)

include(GNUInstallDirs)

set(KELVO_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KELVO_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/kelvo)

install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/sjis-view
        DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME kelvo-sjis-view)
# The manual pages name the version (@KELVO_VERSION@ in their sources); the
# build tree's man/ holds them as installed.
foreach(page kelvo.1 kelvo-sjis-view.1 ja/kelvo.1 ja/kelvo-sjis-view.1)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page} ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/man/kelvo.1 ${PROJECT_BINARY_DIR}/man/kelvo-sjis-view.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/man/ja/kelvo.1 ${PROJECT_BINARY_DIR}/man/ja/kelvo-sjis-view.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)

# The copyright file is made from LICENSE, so that the two cannot drift apart:
# the "Copyright (c)" line gives the Copyright field, and everything after it
# is the license text, each line indented by one blank and empty lines
# written as " ." (the format of Debian's copyright files).
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE kelvo_license_lines)
set(kelvo_copyright_holder "")
set(kelvo_license_text "")
set(kelvo_in_text FALSE)
foreach(line IN LISTS kelvo_license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(kelvo_copyright_holder "${CMAKE_MATCH_1}")
    set(kelvo_in_text TRUE)
  elseif(kelvo_in_text)
    if(line STREQUAL "")
      if(NOT kelvo_license_text STREQUAL "")
        string(APPEND kelvo_license_text " .\n")
      endif()
    else()
      string(APPEND kelvo_license_text " ${line}\n")
    endif()
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" kelvo_license_text "${kelvo_license_text}")
if(kelvo_copyright_holder STREQUAL "" OR kelvo_license_text STREQUAL "")
  message(FATAL_ERROR "LICENSE has no \"Copyright (c) ...\" line followed by the license text")
endif()
configure_file(${KELVO_PACKAGING_DIR}/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/copyright
        DESTINATION ${KELVO_DOC_DIR})

# The Debian package. `cpack -G DEB` in the build directory writes
# kelvo_<version>_<arch>.deb there.
set(KELVO_PACKAGE_MAINTAINER "The Kelvo developers <kelvo@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
# A native package's changelog: one entry, for the version being built.
configure_file(${KELVO_PACKAGING_DIR}/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/changelog DESTINATION ${KELVO_DOC_DIR})
# What lintian says of the package that is known and meant.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides RENAME kelvo
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvo)
set(CPACK_PACKAGE_VERSION ${KELVO_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kelvo developers")
set(CPACK_PACKAGE_CONTACT "${KELVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "show and change the header of Pi image files")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The program is stripped as Debian strips it, by the pre-build script below.
set(CPACK_STRIP_FILES OFF)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KELVO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The extended description, below the summary line; CPack indents its lines
# as dpkg wants them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Kelvo lists the headers of image files in the Pi format, the compressed image
format of Japanese personal computers, in three report forms or as JSON lines,
and changes their comment, user name, hidden comment, dot aspect ratio, saver
name, start point and palette, copying the picture data as they are. It takes
such values from MAG image headers or from a catalogue, writes and reads
16-colour .RGB palette files, and decodes Pi and MAG pictures to check them or
to write them as PNG files. Its messages and reports are Shift-JIS text;
kelvo-sjis-view shows them in a UTF-8 terminal.")
# The shared libraries the program links (the C library, and the C++ ones
# unless they are linked in): dpkg-shlibdeps (dpkg-dev) works them out with
# the help of file(1); without those tools the package gets what they give on
# Debian 12.
find_program(KELVO_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(KELVO_FILE file)
# libarchive is loaded when an archive is read, not linked, so that
# dpkg-shlibdeps cannot see it: it is named here.
if(KELVO_DPKG_SHLIBDEPS AND KELVO_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libarchive13 (>= 3.6)")
elseif(KELVO_STATIC_RUNTIME)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.36), libarchive13 (>= 3.6)")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11), libarchive13 (>= 3.6)")
endif()
# kelvo-sjis-view needs Perl's Encode module, which Debian ships in perl
# (perl-base lacks it); the program itself does not.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS perl)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Debian keeps manual pages and the changelog gzipped and programs stripped;
# `cmake --install` leaves them as they are.
set(CPACK_PRE_BUILD_SCRIPTS ${KELVO_PACKAGING_DIR}/prepare-package.cmake)

include(CPack)
