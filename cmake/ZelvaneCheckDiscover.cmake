# zelvane_discover_checks(<target>
#                         [EXTRA_ARGS arg...]
#                         [WORKING_DIRECTORY dir]
#                         [TEST_PREFIX prefix]
#                         [TEST_SUFFIX suffix]
#                         [LABELS label...]
#                         [PROPERTIES name value...]
#                         [TEST_LIST variable]
#                         [DISCOVERY_TIMEOUT seconds]
#                         [DISCOVERY_MODE POST_BUILD|PRE_TEST])
#
# Lists the checks of <target> (a check program linked with
# ZelvaneCheck::check_main) with `--list --format terse` and adds one CTest
# test per check, named <prefix><check name><suffix>, that runs the program
# with `--exact <check name>` and EXTRA_ARGS in WORKING_DIRECTORY (default:
# the current binary directory). LABELS and PROPERTIES are set on every test;
# a check that the runner reports as ignored is shown as skipped. TEST_LIST
# (default <target>_TESTS) names the variable that holds the test names in
# CTest's scope. When the target has a cross-compiling emulator (for example
# Wine), the listing and the tests run through it. DISCOVERY_TIMEOUT (default
# 60) limits the listing run.
#
# DISCOVERY_MODE says when the listing runs:
#   POST_BUILD  (default) after each build of the target; a listing that
#               fails fails the build. A program last built before its
#               discovery was set up is listed when CTest runs.
#   PRE_TEST    when CTest runs, and only when the program changed since the
#               last listing; a listing that fails becomes a failing test.
#               A cross build then starts its emulator when tests run, not
#               at every build.
# The variable ZELVANE_DISCOVERY_MODE, when set, gives the default.
#
# Every configuration has its own listing: with a multi-configuration
# generator, `ctest -C Release` runs the tests of the Release program, as
# listed from that program.
include_guard(GLOBAL)

include("${CMAKE_CURRENT_LIST_DIR}/ZelvaneCheckBracket.cmake")

function(zelvane_discover_checks target)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "WORKING_DIRECTORY;TEST_PREFIX;TEST_SUFFIX;TEST_LIST;DISCOVERY_TIMEOUT;DISCOVERY_MODE"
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
  if(NOT arg_DISCOVERY_MODE)
    if(DEFINED ZELVANE_DISCOVERY_MODE)
      set(arg_DISCOVERY_MODE "${ZELVANE_DISCOVERY_MODE}")
    else()
      set(arg_DISCOVERY_MODE POST_BUILD)
    endif()
  endif()
  if(NOT arg_DISCOVERY_MODE MATCHES "^(POST_BUILD|PRE_TEST)$")
    message(FATAL_ERROR
      "zelvane_discover_checks: DISCOVERY_MODE must be POST_BUILD or PRE_TEST, not ${arg_DISCOVERY_MODE}")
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
  set(include_file "${base}_include.cmake")
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ZelvaneCheckDiscoverScript.cmake")

  # The parameters of each configuration go through a file of their own, so
  # that no value needs shell quoting: the program of that configuration and
  # the test file its listing becomes.
  set(params "")
  foreach(name WORKING_DIRECTORY TEST_PREFIX TEST_SUFFIX TEST_LIST DISCOVERY_TIMEOUT
               EXTRA_ARGS LABELS PROPERTIES)
    _zelvane_bracket(value "${arg_${name}}")
    string(APPEND params "set(ZV_${name} ${value})\n")
  endforeach()
  _zelvane_bracket(value "${emulator}")
  string(APPEND params "set(ZV_EMULATOR ${value})\n")
  _zelvane_bracket(value "${target}")
  string(APPEND params "set(ZV_TARGET ${value})\n")
  string(APPEND params "set(ZV_TESTS_FILE [==[${base}_tests-$<CONFIG>.cmake]==])\n")
  string(APPEND params "set(ZV_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])\n")
  file(GENERATE OUTPUT "${base}_params-$<CONFIG>.cmake" CONTENT "${params}")

  if(arg_DISCOVERY_MODE STREQUAL "POST_BUILD")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "${CMAKE_COMMAND}" -D "ZV_PARAMS=${base}_params-$<CONFIG>.cmake" -P "${script}"
      BYPRODUCTS "${base}_tests-$<CONFIG>.cmake"
      VERBATIM)
  endif()

  # What CTest reads: the tests of the configuration it runs. A
  # multi-configuration build takes the one `ctest -C` names; a
  # single-configuration build has one.
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(config_line "set(_zv_config \"\${CTEST_CONFIGURATION_TYPE}\")")
  else()
    _zelvane_bracket(value "${CMAKE_BUILD_TYPE}")
    set(config_line "set(_zv_config ${value})")
  endif()
  # The name of the tests that stand for no check: the target's, with the
  # call's number from the second call on.
  set(name "${target}")
  if(count GREATER 1)
    set(name "${target}[${count}]")
  endif()
  foreach(variable name base script)
    _zelvane_bracket(quoted_${variable} "${${variable}}")
  endforeach()
  _zelvane_bracket(quoted_cmake "${CMAKE_COMMAND}")
  file(WRITE "${include_file}" "\
# The CTest tests of the checks of ${target} (zelvane_discover_checks, \
${arg_DISCOVERY_MODE}).
${config_line}
set(_zv_base ${quoted_base})
set(_zv_name ${quoted_name})
set(_zv_mode ${arg_DISCOVERY_MODE})
set(_zv_tests \"\${_zv_base}_tests-\${_zv_config}.cmake\")
set(_zv_params \"\${_zv_base}_params-\${_zv_config}.cmake\")
set(_zv_error \"\${_zv_base}_error-\${_zv_config}.txt\")
# A test that fails and shows why: the text is in a file that it prints.
function(_zv_failing_test name text)
  file(WRITE \"\${_zv_error}\" \"\${text}\\n\")
  add_test(\"\${name}\" ${quoted_cmake} -E cat \"\${_zv_error}\")
  set_tests_properties(\"\${name}\" PROPERTIES WILL_FAIL TRUE)
endfunction()
if(_zv_config STREQUAL \"\" AND NOT EXISTS \"\${_zv_params}\")
  _zv_failing_test(\"\${_zv_name}_NO_CONFIGURATION\"
    \"Name the configuration whose checks to run: ctest -C <configuration>\")
elseif(NOT EXISTS \"\${_zv_params}\")
  _zv_failing_test(\"\${_zv_name}_NO_CONFIGURATION\"
    \"\${_zv_name} has no configuration \${_zv_config}\")
elseif(_zv_mode STREQUAL \"POST_BUILD\" AND EXISTS \"\${_zv_tests}\")
  include(\"\${_zv_tests}\")
else()
  # PRE_TEST, or POST_BUILD without a listing because the program was last
  # built before its discovery was set up: list now.
  include(\"\${_zv_params}\")
  if(NOT EXISTS \"\${ZV_EXECUTABLE}\")
    add_test(\"\${_zv_name}_NOT_BUILT\" \"\${_zv_name}_NOT_BUILT\")
  else()
    # List again when the program or the parameters changed.
    if(NOT EXISTS \"\${_zv_tests}\" OR \"\${ZV_EXECUTABLE}\" IS_NEWER_THAN \"\${_zv_tests}\"
       OR \"\${_zv_params}\" IS_NEWER_THAN \"\${_zv_tests}\")
      execute_process(COMMAND ${quoted_cmake} -D \"ZV_PARAMS=\${_zv_params}\" -P ${quoted_script}
        RESULT_VARIABLE _zv_status OUTPUT_VARIABLE _zv_output ERROR_VARIABLE _zv_output)
      if(NOT _zv_status STREQUAL \"0\")
        file(REMOVE \"\${_zv_tests}\")
        _zv_failing_test(\"\${_zv_name}_DISCOVERY_FAILED\" \"\${_zv_output}\")
      endif()
    endif()
    if(EXISTS \"\${_zv_tests}\")
      include(\"\${_zv_tests}\")
    endif()
  endif()
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
