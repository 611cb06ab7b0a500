# zelvane_discover_checks(<target>
#                         [EXTRA_ARGS arg...]
#                         [WORKING_DIRECTORY dir]
#                         [TEST_PREFIX prefix]
#                         [TEST_SUFFIX suffix]
#                         [LABELS label...]
#                         [PROPERTIES name value...]
#                         [TEST_LIST variable]
#                         [DISCOVERY_TIMEOUT seconds])
#
# After <target> (a check program linked with ZelvaneCheck::check_main) is
# built, lists its checks with `--list --format terse` and adds one CTest test
# per check, named <prefix><check name><suffix>, that runs the program with
# `--exact <check name>` and EXTRA_ARGS in WORKING_DIRECTORY (default: the
# current binary directory). LABELS and PROPERTIES are set on every test; a
# check that the runner reports as ignored is shown as skipped. TEST_LIST
# (default <target>_TESTS) names the variable that holds the test names in
# CTest's scope. When the target has a cross-compiling emulator (for example
# Wine), the listing and the tests run through it. DISCOVERY_TIMEOUT (default
# 60) limits the listing run.
include_guard(GLOBAL)

include("${CMAKE_CURRENT_LIST_DIR}/ZelvaneCheckBracket.cmake")

function(zelvane_discover_checks target)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "WORKING_DIRECTORY;TEST_PREFIX;TEST_SUFFIX;TEST_LIST;DISCOVERY_TIMEOUT"
    "EXTRA_ARGS;LABELS;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zelvane_discover_checks: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "zelvane_discover_checks: ${target} is not a target")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(NOT arg_TEST_LIST)
    set(arg_TEST_LIST ${target}_TESTS)
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 60)
  endif()
  get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)

  # One set of files per call, so that a target may be discovered twice.
  get_property(count TARGET ${target} PROPERTY ZELVANE_DISCOVER_COUNT)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(TARGET ${target} PROPERTY ZELVANE_DISCOVER_COUNT ${count})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}[${count}]")
  set(tests_file "${base}_tests.cmake")
  set(include_file "${base}_include.cmake")

  # The parameters go through a file, so that no value needs shell quoting.
  set(params "")
  foreach(name WORKING_DIRECTORY TEST_PREFIX TEST_SUFFIX TEST_LIST DISCOVERY_TIMEOUT
               EXTRA_ARGS LABELS PROPERTIES)
    _zelvane_bracket(value "${arg_${name}}")
    string(APPEND params "set(ZV_${name} ${value})\n")
  endforeach()
  _zelvane_bracket(value "${emulator}")
  string(APPEND params "set(ZV_EMULATOR ${value})\n")
  _zelvane_bracket(value "${tests_file}")
  string(APPEND params "set(ZV_TESTS_FILE ${value})\n")
  _zelvane_bracket(value "${target}")
  string(APPEND params "set(ZV_TARGET ${value})\n")
  string(APPEND params "set(ZV_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])\n")
  file(GENERATE OUTPUT "${base}_params-$<CONFIG>.cmake" CONTENT "${params}")

  # The script beside this file (a variable would not reach the callers of a
  # subproject).
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "ZV_PARAMS=${base}_params-$<CONFIG>.cmake"
            -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ZelvaneCheckDiscoverScript.cmake"
    BYPRODUCTS "${tests_file}"
    VERBATIM)

  file(WRITE "${include_file}"
    "if(EXISTS \"${tests_file}\")\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(\"${target}_NOT_BUILT\" \"${target}_NOT_BUILT\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
