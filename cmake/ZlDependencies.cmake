# The outside libraries of this project's own build, each found through
# find_package as its distribution packages it; none of them reaches the
# users of ZelvaneCheck::check, which needs only the threads library.
#
#   zl_third_party_headers  INTERFACE target: the header-only libraries toml++
#                           (the stand-in tool's TOML parser), RapidJSON and
#                           nlohmann::json (oracles of our tests, fuzzers and
#                           benchmarks), as system headers
#   GTest::gtest, GTest::gmock, GTest::gtest_main   with ZL_BUILD_TESTS
#
# Google Benchmark is looked for where the benchmarks are defined.
include_guard(GLOBAL)

# The header-only libraries go through a folder of their own that holds one
# link per library (toml++/, rapidjson/, nlohmann/): their packages name the
# distribution's shared include folder, and a cross build must never see the
# build machine's other headers there.
set(ZL_THIRD_PARTY_INCLUDE ${PROJECT_BINARY_DIR}/third_party_include)
file(MAKE_DIRECTORY ${ZL_THIRD_PARTY_INCLUDE})
add_library(zl_third_party_headers INTERFACE)
target_include_directories(zl_third_party_headers SYSTEM INTERFACE ${ZL_THIRD_PARTY_INCLUDE})

# Headers serve any target, so a cross build also takes the build machine's
# packages of header-only libraries (its own root holds none).
set(ZL_HEADER_PACKAGE_SEARCH "")
if(CMAKE_CROSSCOMPILING)
  set(ZL_HEADER_PACKAGE_SEARCH NO_CMAKE_FIND_ROOT_PATH)
endif()

# _zl_link_headers(<package> <folder> <include dirs>...): links <folder> of
# the first include directory that holds it into the folder above; fails
# when none does.
function(_zl_link_headers package folder)
  foreach(dir IN LISTS ARGN)
    if(IS_DIRECTORY "${dir}/${folder}")
      file(REMOVE "${ZL_THIRD_PARTY_INCLUDE}/${folder}")
      file(CREATE_LINK "${dir}/${folder}" "${ZL_THIRD_PARTY_INCLUDE}/${folder}" SYMBOLIC)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "The package ${package} has no ${folder}/ in its include directories: ${ARGN}")
endfunction()

# _zl_header_package(<package> <target or ""> <folder> <required>): finds the
# CMake package and links its headers; the include directories come from the
# package's imported target, else from its <package>_INCLUDE_DIRS variable
# (in any letter case: RapidJSON's configuration sets RAPIDJSON_INCLUDE_DIRS).
function(_zl_header_package package target folder required)
  find_package(${package} CONFIG QUIET ${ZL_HEADER_PACKAGE_SEARCH})
  if(NOT ${package}_FOUND)
    if(required)
      message(FATAL_ERROR "The CMake package ${package} was not found (its ${folder}/ headers are "
                          "needed); set ${package}_DIR to the folder of its configuration file")
    endif()
    return()
  endif()
  set(dirs "")
  if(target AND TARGET ${target})
    get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  endif()
  string(TOUPPER "${package}" upper)
  list(APPEND dirs ${${package}_INCLUDE_DIRS} ${${upper}_INCLUDE_DIRS})
  _zl_link_headers(${package} ${folder} ${dirs})
endfunction()

# toml++ is used header-only. Its Debian package configures the shared
# library build (TOML_HEADER_ONLY=0 with libtomlplusplus.so), so only the
# include directory of its package is taken, never its target. The CMake
# package sits in an architecture folder that a cross build does not search;
# there the pkg-config file of the same package names the include directory.
function(_zl_find_tomlplusplus required)
  find_package(tomlplusplus CONFIG QUIET ${ZL_HEADER_PACKAGE_SEARCH})
  if(tomlplusplus_FOUND AND TARGET tomlplusplus::tomlplusplus)
    get_target_property(dirs tomlplusplus::tomlplusplus INTERFACE_INCLUDE_DIRECTORIES)
    _zl_link_headers(tomlplusplus toml++ ${dirs})
    return()
  endif()
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(ZL_TOMLPLUSPLUS QUIET tomlplusplus)
  endif()
  if(ZL_TOMLPLUSPLUS_FOUND)
    _zl_link_headers(tomlplusplus toml++ ${ZL_TOMLPLUSPLUS_INCLUDEDIR} ${ZL_TOMLPLUSPLUS_INCLUDE_DIRS})
  elseif(required)
    message(FATAL_ERROR "toml++ was found neither as the CMake package tomlplusplus nor through "
                        "pkg-config; set tomlplusplus_DIR to the folder of its configuration file")
  endif()
endfunction()

if(ZL_BUILD_PROGRAM)
  _zl_find_tomlplusplus(ON)
endif()
# The oracles: needed by the tests and the fuzzers; looked for without
# insisting when only the benchmarks want them (json_bench, built on
# request); a subproject build uses neither.
if(ZL_BUILD_TESTS OR ZL_FUZZ)
  set(ZL_NEED_ORACLES ON)
else()
  set(ZL_NEED_ORACLES OFF)
endif()
if(ZL_NEED_ORACLES OR ZL_BUILD_BENCHMARKS)
  _zl_header_package(RapidJSON RapidJSON rapidjson ${ZL_NEED_ORACLES})
  _zl_header_package(nlohmann_json nlohmann_json::nlohmann_json nlohmann ${ZL_NEED_ORACLES})
endif()

# GoogleTest: the package of the build machine. A cross build finds none for
# its target (Debian packages GoogleTest for the build machine only) and
# builds it from the source package instead, as outside code whose warnings
# never fail our build (GCC 12 reports false -Wrestrict ones at -O2).
if(ZL_BUILD_TESTS)
  find_package(GTest CONFIG QUIET)
  if(NOT GTest_FOUND OR NOT TARGET GTest::gmock)
    set(ZL_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
        "GoogleTest's sources, built when no GoogleTest package serves the target")
    if(NOT EXISTS ${ZL_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
      message(FATAL_ERROR "No GoogleTest package for this target and no sources in "
                          "ZL_GOOGLETEST_SOURCE_DIR (${ZL_GOOGLETEST_SOURCE_DIR})")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    add_subdirectory(${ZL_GOOGLETEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(t gtest gtest_main gmock gmock_main)
      target_compile_options(${t} PRIVATE -w)
    endforeach()
  endif()
endif()
