# SPDX-License-Identifier: MIT
# Debian packages through CPack (cpack -G DEB in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr -DVELOPHON_INSTALL_RUNPATH=OFF):
#   libvelophon0     the shared libraries
#   libvelophon-dev  headers, the development links, pkg-config and CMake files
#   velophon         the player and its manual page
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velophon)
set(CPACK_PACKAGE_VENDOR "The Velophon developers")
set(CPACK_PACKAGE_CONTACT "The Velophon developers <velophon@example.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MPEG-1 audio decoding and playback")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev player)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries are found in the build tree; the player's dependency on
# their package is stated below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.invalid/velophon")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvelophon0)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
# The dynamic linker's cache is refreshed by dpkg's trigger.
file(WRITE ${PROJECT_BINARY_DIR}/debian-doc/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian-doc/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "MPEG-1 audio decoding and playback library
libvelophon decodes MPEG-1 audio (Layers I, II and III) and plays it through
a ring of output buffers; liblombrix, its system layer, opens files, finds
the audio of MPEG system streams and lets a host feed a stream.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvelophon-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libvelophon0 (= ${PROJECT_VERSION}-1)")
set(CPACK_DEBIAN_DEV_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_DEV_DESCRIPTION "MPEG-1 audio decoding and playback library (development files)
The C headers of libvelophon and liblombrix, the development links,
pkg-config files and the CMake package (find_package(Velophon)).")

set(CPACK_DEBIAN_PLAYER_PACKAGE_NAME velophon)
set(CPACK_DEBIAN_PLAYER_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PLAYER_PACKAGE_DEPENDS "libvelophon0 (= ${PROJECT_VERSION}-1)")
set(CPACK_DEBIAN_PLAYER_DESCRIPTION "command-line player and converter for MPEG-1 audio
velophon plays MPEG-1 audio files, directories and playlists through ALSA,
converts them into WAVE files or raw PCM, and prints their parameters.")

# What every Debian package carries in its documentation folder: the
# copyright file and a compressed changelog.
set(VELOPHON_DEB_CHANGELOG ${PROJECT_BINARY_DIR}/debian-doc/changelog.Debian.gz)
string(TIMESTAMP VELOPHON_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${PROJECT_BINARY_DIR}/debian-doc/changelog.Debian
  "velophon (${PROJECT_VERSION}-1) unstable; urgency=medium\n\n  * Package built from the source tree.\n\n -- ${CPACK_PACKAGE_CONTACT}  ${VELOPHON_DEB_DATE}\n")
add_custom_command(OUTPUT ${VELOPHON_DEB_CHANGELOG}
  COMMAND gzip -n -9 -c ${PROJECT_BINARY_DIR}/debian-doc/changelog.Debian > ${VELOPHON_DEB_CHANGELOG}
  DEPENDS ${PROJECT_BINARY_DIR}/debian-doc/changelog.Debian)
set(VELOPHON_MANUAL_GZ ${PROJECT_BINARY_DIR}/debian-doc/velophon.1.gz)
add_custom_command(OUTPUT ${VELOPHON_MANUAL_GZ}
  COMMAND gzip -n -9 -c ${PROJECT_SOURCE_DIR}/doc/velophon.1 > ${VELOPHON_MANUAL_GZ}
  DEPENDS ${PROJECT_SOURCE_DIR}/doc/velophon.1)
add_custom_target(velophon_package_docs ALL DEPENDS ${VELOPHON_DEB_CHANGELOG} ${VELOPHON_MANUAL_GZ})
foreach(pair "runtime;libvelophon0" "dev;libvelophon-dev" "player;velophon")
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${VELOPHON_DEB_CHANGELOG}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
install(FILES ${VELOPHON_MANUAL_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT player EXCLUDE_FROM_ALL)

include(CPack)
