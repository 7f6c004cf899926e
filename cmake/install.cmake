# SPDX-License-Identifier: MIT
# Install rules: libraries, headers, the player, its manual page, pkg-config
# files and a CMake package (find_package(Velophon)).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(velophon PROPERTIES EXPORT_NAME velophon)
set_target_properties(lombrix PROPERTIES EXPORT_NAME lombrix)

# Components, one a Debian package (cmake/package.cmake): runtime, dev, player.
install(TARGETS velophon lombrix EXPORT VelophonTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS velophon_player RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT player)
install(FILES include/velophon.h include/velophon_decoder.h include/lombrix.h include/lombrix_codes.h include/lombrix_stream.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
# The plain manual page for a plain install; the Debian package takes a compressed one.
install(FILES doc/velophon.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT manual)

# No static archives are installed: the library starts its feeder thread
# when it is loaded, which a static host would never do.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT manual)

# pkg-config, relocatable: the prefix is found from the .pc file's own place.
file(RELATIVE_PATH VELOPHON_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" VELOPHON_PC_TO_PREFIX "${VELOPHON_PC_TO_PREFIX}")
set(VELOPHON_PC_PRIVATE_LIBS "-lpthread -lstdc++ -lm")
if(ALSA_FOUND)
  string(APPEND VELOPHON_PC_PRIVATE_LIBS " -lasound")
endif()
configure_file(cmake/velophon.pc.in ${PROJECT_BINARY_DIR}/velophon.pc @ONLY)
configure_file(cmake/lombrix.pc.in ${PROJECT_BINARY_DIR}/lombrix.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/velophon.pc ${PROJECT_BINARY_DIR}/lombrix.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# CMake package: imported targets Velophon::velophon and Velophon::lombrix.
set(VELOPHON_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Velophon)
install(EXPORT VelophonTargets NAMESPACE Velophon:: DESTINATION ${VELOPHON_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(cmake/VelophonConfig.cmake.in ${PROJECT_BINARY_DIR}/VelophonConfig.cmake
  INSTALL_DESTINATION ${VELOPHON_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VelophonConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VelophonConfig.cmake ${PROJECT_BINARY_DIR}/VelophonConfigVersion.cmake
  DESTINATION ${VELOPHON_CMAKE_DIR} COMPONENT dev)
