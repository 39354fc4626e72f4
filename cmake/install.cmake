# Installs headers, libraries, the CMake package (find_package(ocelo) gives
# ocelo::ocelo) and a relocatable pkg-config file. The shared libraries are
# the component "runtime", what builds against them "development", so that
# the Python package's build takes the libraries alone.
include(CMakePackageConfigHelpers)

install(TARGETS vimbra ocelo EXPORT oceloTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
)
install(DIRECTORY include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

set(OCELO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ocelo)
install(EXPORT oceloTargets NAMESPACE ocelo:: DESTINATION ${OCELO_CMAKE_DIR} COMPONENT development)
configure_package_config_file(cmake/oceloConfig.cmake.in ${PROJECT_BINARY_DIR}/oceloConfig.cmake
  INSTALL_DESTINATION ${OCELO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/oceloConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/oceloConfig.cmake ${PROJECT_BINARY_DIR}/oceloConfigVersion.cmake
  DESTINATION ${OCELO_CMAKE_DIR} COMPONENT development)

# The .pc file finds its prefix from its own place, so that an install under
# any prefix (cmake --install --prefix) is found through PKG_CONFIG_PATH.
set(pc_prefix "\${pcfiledir}")
string(REPLACE "/" ";" libdir_parts "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
foreach(part IN LISTS libdir_parts)
  string(APPEND pc_prefix "/..")
endforeach()
configure_file(cmake/ocelo.pc.in ${PROJECT_BINARY_DIR}/ocelo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ocelo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
