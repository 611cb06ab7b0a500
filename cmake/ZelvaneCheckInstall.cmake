# Install rules: the program (component "program"), the stand-in tool
# (component "tool"), and the runner libraries with their public headers and
# the ZelvaneCheck CMake package (component "development").
include(CMakePackageConfigHelpers)

set(ZL_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZelvaneCheck)

if(ZL_BUILD_PROGRAM)
  install(TARGETS zelvane-lint-checks RUNTIME COMPONENT program)
  install(TARGETS zelvane RUNTIME COMPONENT tool EXCLUDE_FROM_ALL)
endif()

# The two libraries a user links: ZelvaneCheck::check (the whole runner in
# one archive) and ZelvaneCheck::check_main. The internal libraries and
# their headers stay in the build tree.
install(TARGETS zelvane_check zelvane_check_main
  EXPORT ZelvaneCheckTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/zelvane
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT ZelvaneCheckTargets
  NAMESPACE ZelvaneCheck::
  DESTINATION ${ZL_PACKAGE_DIR} COMPONENT development)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZelvaneCheckConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZelvaneCheckConfig.cmake
  INSTALL_DESTINATION ${ZL_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZelvaneCheckConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/ZelvaneCheckConfig.cmake
  ${PROJECT_BINARY_DIR}/ZelvaneCheckConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/ZelvaneCheckBracket.cmake
  ${PROJECT_SOURCE_DIR}/cmake/ZelvaneCheckDiscover.cmake
  ${PROJECT_SOURCE_DIR}/cmake/ZelvaneCheckDiscoverScript.cmake
  DESTINATION ${ZL_PACKAGE_DIR} COMPONENT development)
