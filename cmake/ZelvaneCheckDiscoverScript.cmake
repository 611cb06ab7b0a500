# Run after a check program is built (see ZelvaneCheckDiscover.cmake): lists
# its checks and writes the CTest file that adds one test per check.
cmake_minimum_required(VERSION 3.25)

include("${ZV_PARAMS}")

include("${CMAKE_CURRENT_LIST_DIR}/ZelvaneCheckBracket.cmake")

# quoted_list(<out> <list>): every element as its own bracket argument.
function(_zelvane_quoted_list out)
  set(result "")
  foreach(item IN LISTS ARGN)
    _zelvane_bracket(quoted "${item}")
    string(APPEND result " ${quoted}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

file(REMOVE "${ZV_TESTS_FILE}")
execute_process(
  COMMAND ${ZV_EMULATOR} "${ZV_EXECUTABLE}" --list --format terse
  WORKING_DIRECTORY "${ZV_WORKING_DIRECTORY}"
  TIMEOUT ${ZV_DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR
    "Listing the checks of ${ZV_TARGET} failed (${status}):\n"
    "  ${ZV_EMULATOR} ${ZV_EXECUTABLE} --list --format terse\n${listing}${errors}")
endif()

# The terse listing has one line per check: "<name>: test" or
# "<name>: benchmark". Check names never hold a line feed.
string(REPLACE "\r\n" "\n" listing "${listing}")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
_zelvane_quoted_list(emulator ${ZV_EMULATOR})
_zelvane_quoted_list(extra_args ${ZV_EXTRA_ARGS})
_zelvane_quoted_list(properties ${ZV_PROPERTIES})
_zelvane_bracket(executable "${ZV_EXECUTABLE}")
_zelvane_bracket(working_directory "${ZV_WORKING_DIRECTORY}")
set(labels "")
if(NOT ZV_LABELS STREQUAL "")
  _zelvane_bracket(labels "${ZV_LABELS}")
  set(labels " LABELS ${labels}")
endif()
set(content "# Generated from the check listing of ${ZV_TARGET}.\n")
set(names "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^(.+): (test|benchmark)$")
    message(FATAL_ERROR "Unexpected line in the check listing of ${ZV_TARGET}: ${line}")
  endif()
  set(check "${CMAKE_MATCH_1}")
  set(test "${ZV_TEST_PREFIX}${check}${ZV_TEST_SUFFIX}")
  _zelvane_bracket(check_arg "${check}")
  _zelvane_bracket(test_arg "${test}")
  string(APPEND content
    "add_test(${test_arg}${emulator} ${executable} --exact ${check_arg}${extra_args})\n"
    "set_tests_properties(${test_arg} PROPERTIES WORKING_DIRECTORY ${working_directory}"
    " SKIP_REGULAR_EXPRESSION [==[test result: ok\\. 0 passed[;] 0 failed[;] 1 ignored[;]]==]"
    "${labels}${properties})\n")
  list(APPEND names "${test}")
endforeach()
_zelvane_quoted_list(name_list ${names})
string(APPEND content "set(${ZV_TEST_LIST}${name_list})\n")
file(WRITE "${ZV_TESTS_FILE}" "${content}")
