# The runner library from the outside. Installs the build into a temporary
# prefix, then configures, builds and runs consumers of it:
#   - the install holds the two public libraries, the public headers and the
#     package, and exports nothing else;
#   - examples/own-checks against the installed package: every check one
#     CTest test, all pass; its JUnit and JSON reports are written;
#   - testing/package/tiny against the installed package, and (when
#     ZL_SUBPROJECT) with the source tree as a subproject in a unity build
#     (CMAKE_UNITY_BUILD): CTest lists one test per check and reports the one
#     that fails, at its location; its own json/reader.hpp and text/utf8.hpp
#     are found, not the runner's. A cross build lists its checks when CTest
#     runs (DISCOVERY_MODE PRE_TEST), so its build starts no emulator;
#   - (when ZL_MULTI_CONFIG) testing/package/configs with Ninja Multi-Config:
#     `ctest -C Debug` and `ctest -C Release` each list and run the program of
#     their configuration, with either discovery mode.
# Arguments (-D): ZL_SOURCE_DIR, ZL_BUILD_DIR, ZL_GENERATOR, ZL_TOOLCHAIN,
# ZL_EMULATOR, ZL_BUILD_TYPE, ZL_EXE, ZL_SUBPROJECT, ZL_MULTI_CONFIG.
cmake_minimum_required(VERSION 3.25)

set(work "${ZL_BUILD_DIR}/package-test")
file(REMOVE_RECURSE "${work}")
set(prefix "${work}/prefix")

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

# run(<what> <command>...): runs a command that must succeed; its output is
# kept in `run_output`.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "0")
    fail("${what} failed (${status}):\n${out}${err}")
  endif()
  set(run_output "${out}${err}" PARENT_SCOPE)
endfunction()

function(expect_match what text pattern)
  if(NOT text MATCHES "${pattern}")
    fail("${what}: expected a match of\n  ${pattern}\nin:\n${text}")
  endif()
endfunction()

# configure_consumer(<source> <binary> <args>...): configure and build a
# consumer with the compiler, generator and build type of this build.
# The build type is that of this build unless the arguments give one.
function(build_consumer source binary)
  string(TIMESTAMP start "%s")
  set(args -S "${source}" -B "${binary}" -G "${ZL_GENERATOR}")
  if(ZL_TOOLCHAIN)
    list(APPEND args "-DCMAKE_TOOLCHAIN_FILE=${ZL_TOOLCHAIN}")
  endif()
  if(ZL_BUILD_TYPE)
    list(APPEND args "-DCMAKE_BUILD_TYPE=${ZL_BUILD_TYPE}")
  endif()
  run("configuring ${source}" "${CMAKE_COMMAND}" ${args} ${ARGN})
  run("building ${source}" "${CMAKE_COMMAND}" --build "${binary}" -j 2)
  string(TIMESTAMP end "%s")
  math(EXPR seconds "${end} - ${start}")
  message(STATUS "${binary}: configured and built in ${seconds} s")
endfunction()

# The package, wherever a find_package finds it: the cross build looks for
# packages only below its own root, so it is pointed at the directory.
set(package_args "-DCMAKE_PREFIX_PATH=${prefix}")
if(ZL_TOOLCHAIN)
  set(package_args "-DZelvaneCheck_DIR=${prefix}/lib/cmake/ZelvaneCheck")
endif()

# --- install ------------------------------------------------------------------
run("installing" "${CMAKE_COMMAND}" --install "${ZL_BUILD_DIR}" --prefix "${prefix}")
foreach(file bin/zelvane-lint-checks${ZL_EXE} include/zelvane/check.hpp
             lib/cmake/ZelvaneCheck/ZelvaneCheckConfig.cmake
             lib/cmake/ZelvaneCheck/ZelvaneCheckConfigVersion.cmake
             lib/cmake/ZelvaneCheck/ZelvaneCheckDiscover.cmake
             lib/cmake/ZelvaneCheck/ZelvaneCheckDiscoverScript.cmake
             lib/cmake/ZelvaneCheck/ZelvaneCheckBracket.cmake)
  if(NOT EXISTS "${prefix}/${file}")
    fail("the install has no ${file}")
  endif()
endforeach()
if(EXISTS "${prefix}/bin/zelvane${ZL_EXE}")
  fail("the stand-in tool was installed without its component being asked for")
endif()
run("installing the tool" "${CMAKE_COMMAND}" --install "${ZL_BUILD_DIR}" --prefix "${prefix}"
    --component tool)
if(NOT EXISTS "${prefix}/bin/zelvane${ZL_EXE}")
  fail("the tool component did not install the stand-in tool")
endif()

# The package exports the two public targets and installs their two archives;
# the internal libraries are neither installed nor exported.
file(GLOB archives RELATIVE "${prefix}/lib" "${prefix}/lib/*.a" "${prefix}/lib/*.lib")
list(SORT archives)
if(NOT archives STREQUAL "libzelvane_check.a;libzelvane_check_main.a")
  fail("the install's archives are not the two public libraries: ${archives}")
endif()
file(GLOB export_files "${prefix}/lib/cmake/ZelvaneCheck/ZelvaneCheckTargets*.cmake")
foreach(file IN LISTS export_files)
  file(READ "${file}" text)
  string(REGEX MATCHALL "ZelvaneCheck::[A-Za-z0-9_]+" exported "${text}")
  list(REMOVE_DUPLICATES exported)
  list(REMOVE_ITEM exported ZelvaneCheck::check ZelvaneCheck::check_main)
  if(exported)
    fail("${file} exports more than the public targets: ${exported}")
  endif()
  if(text MATCHES "zl_")
    fail("${file} names an internal library")
  endif()
endforeach()
file(GLOB installed_include RELATIVE "${prefix}/include" "${prefix}/include/*")
if(NOT installed_include STREQUAL "zelvane")
  fail("the install's include folder holds more than zelvane/: ${installed_include}")
endif()

# Public headers include only public headers.
file(GLOB_RECURSE headers RELATIVE "${prefix}/include" "${prefix}/include/*")
foreach(header IN LISTS headers)
  file(STRINGS "${prefix}/include/${header}" includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    if(NOT EXISTS "${prefix}/include/${included}")
      fail("the installed header ${header} includes ${included}, which is not installed")
    endif()
  endforeach()
endforeach()

# --- the example project ------------------------------------------------------
set(example "${work}/own-checks")
build_consumer("${ZL_SOURCE_DIR}/examples/own-checks" "${example}" ${package_args})
run("listing the example's CTest tests" "${CMAKE_CTEST_COMMAND}" --test-dir "${example}" -N)
expect_match("example tests" "${run_output}" "Total Tests: 5\n")
foreach(name split_separates_words_at_spaces split_of_blank_text_is_empty
             title_case_raises_every_first_letter title_case_of_unicode
             parse_digit_reads_decimal_digits)
  expect_match("example tests" "${run_output}" "Test +#[0-9]+: own\\.${name}\n")
endforeach()
run("running the example's CTest tests" "${CMAKE_CTEST_COMMAND}" --test-dir "${example}"
    --output-on-failure)
expect_match("example run" "${run_output}" "100% tests passed, 0 tests failed out of 5")
expect_match("example run" "${run_output}" "own\\.title_case_of_unicode [.]+\\*+Skipped")

# Its reports, written by the program itself.
set(example_exe "${example}/own_checks${ZL_EXE}")
# The JUnit and JSON formats are preview-channel options.
set(preview "${CMAKE_COMMAND}" -E env CHECK_PREVIEW=1)
run("writing the JUnit report" ${preview} ${ZL_EMULATOR} "${example_exe}" -Z unstable-options
    --format junit)
file(WRITE "${example}/junit.xml" "${run_output}")
expect_match("JUnit report" "${run_output}" "<testsuite name=\"test\"[^>]* failures=\"0\" tests=\"5\" skipped=\"1\"")
expect_match("JUnit report" "${run_output}"
             "<testcase classname=\"top_level\" name=\"split_of_blank_text_is_empty\"")
run("writing the JSON report" ${preview} ${ZL_EMULATOR} "${example_exe}" -Z unstable-options
    --format json)
file(WRITE "${example}/events.json" "${run_output}")
expect_match("JSON report" "${run_output}"
             "{ \"type\": \"test\", \"name\": \"parse_digit_reads_decimal_digits\", \"event\": \"ok\" }")
expect_match("JSON report" "${run_output}" "\"event\": \"ignored\"")

# --- tiny consumers -----------------------------------------------------------
# check_tiny(<binary>): CTest lists one test per check and reports the one
# that fails, with the failure report at the expectation's line and column.
function(check_tiny binary)
  run("listing ${binary}" "${CMAKE_CTEST_COMMAND}" --test-dir "${binary}" -N)
  expect_match("tiny tests" "${run_output}" "Total Tests: 5\n")
  foreach(name adds_small_numbers compares_wrong_sum joins_text skipped_for_now
               includes_own_json_reader)
    expect_match("tiny tests" "${run_output}" "Test +#[0-9]+: tiny\\.${name}!\n")
  endforeach()
  execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${binary}" --output-on-failure
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(status STREQUAL "0")
    fail("CTest passed a run with a failing check:\n${out}${err}")
  endif()
  expect_match("tiny run" "${out}" "80% tests passed, 1 tests failed out of 5")
  expect_match("tiny run" "${out}" "tiny\\.compares_wrong_sum! [.]+\\*+Failed")
  expect_match("tiny run" "${out}" "tiny\\.skipped_for_now! [.]+\\*+Skipped")
  expect_match("tiny run" "${out}"
               "thread 'compares_wrong_sum' \\([0-9]+\\) panicked at [^\n]*checks\\.cpp:15:5:\n"
               "assertion `left == right` failed\n  left: 4\n right: 5\n")
endfunction()

set(tiny "${work}/tiny-package")
set(tiny_args -DZL_TINY_FROM=package ${package_args})
if(ZL_EMULATOR)
  list(APPEND tiny_args -DZELVANE_DISCOVERY_MODE=PRE_TEST)
endif()
build_consumer("${ZL_SOURCE_DIR}/testing/package/tiny" "${tiny}" ${tiny_args})
if(ZL_EMULATOR)
  # Listed when CTest runs: the build wrote no test file.
  file(GLOB listed "${tiny}/tiny*_tests-*.cmake")
  if(listed)
    fail("a PRE_TEST build listed its checks while building: ${listed}")
  endif()
endif()
check_tiny("${tiny}")

execute_process(COMMAND ${ZL_EMULATOR} "${tiny}/tiny_duplicate${ZL_EXE}" --list
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL "101" OR NOT out STREQUAL "")
  fail("a program with a check name declared twice: status ${status}, output:\n${out}")
endif()
expect_match("duplicate names" "${err}"
             "^error: the check name `same_name` is declared more than once: at [^\n]*duplicate_[ab]\\.cpp:3:1[24] and at [^\n]*duplicate_[ab]\\.cpp:3:1[24]\n$")

if(ZL_SUBPROJECT)
  set(tiny "${work}/tiny-subproject")
  # The whole runner is compiled here: without optimisation, and as a unity
  # build (a consumer's tree may be built so; the runner's sources must
  # bear it), which takes less than half the time.
  build_consumer("${ZL_SOURCE_DIR}/testing/package/tiny" "${tiny}" -DZL_TINY_FROM=subproject
                 "-DZL_SOURCE_DIR=${ZL_SOURCE_DIR}" -DCMAKE_BUILD_TYPE= -DCMAKE_UNITY_BUILD=ON)
  check_tiny("${tiny}")
endif()

# --- a multi-configuration consumer ---------------------------------------------
if(ZL_MULTI_CONFIG)
  set(configs "${work}/configs")
  string(TIMESTAMP start "%s")
  run("configuring the multi-configuration consumer" "${CMAKE_COMMAND}"
      -S "${ZL_SOURCE_DIR}/testing/package/configs" -B "${configs}" -G "Ninja Multi-Config"
      ${package_args})
  foreach(config Debug Release)
    run("building ${config}" "${CMAKE_COMMAND}" --build "${configs}" --config ${config} -j 2)
  endforeach()
  file(GLOB listed "${configs}/configs*_tests-*.cmake")
  list(LENGTH listed count)
  if(NOT count EQUAL 2)
    fail("after building both configurations, the POST_BUILD discovery alone should have "
         "written one test file each: ${listed}")
  endif()
  foreach(config Debug Release)
    if(config STREQUAL "Debug")
      set(other Release)
    else()
      set(other Debug)
    endif()
    string(TOLOWER "${config}" lower)
    string(TOLOWER "${other}" other_lower)
    run("listing ${config}" "${CMAKE_CTEST_COMMAND}" --test-dir "${configs}" -C ${config} -N)
    expect_match("${config} tests" "${run_output}" "Total Tests: 4\n")
    foreach(mode post pre)
      expect_match("${config} tests" "${run_output}" "Test +#[0-9]+: ${mode}\\.declared_in_${lower}\n")
      expect_match("${config} tests" "${run_output}"
                   "Test +#[0-9]+: ${mode}\\.runs_the_program_of_its_configuration\n")
    endforeach()
    if(run_output MATCHES "declared_in_${other_lower}")
      fail("ctest -C ${config} lists the checks of the ${other} program:\n${run_output}")
    endif()
    run("running ${config}" "${CMAKE_COMMAND}" -E env CONFIGS_EXPECTED=${config}
        "${CMAKE_CTEST_COMMAND}" --test-dir "${configs}" -C ${config} --output-on-failure)
    expect_match("${config} run" "${run_output}" "100% tests passed, 0 tests failed out of 4")
  endforeach()
  # The program of the other configuration fails the check of its own.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env CONFIGS_EXPECTED=Release
                          "${CMAKE_CTEST_COMMAND}" --test-dir "${configs}" -C Debug
                          -R runs_the_program_of_its_configuration --output-on-failure
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(status STREQUAL "0")
    fail("the Debug program passed as Release:\n${out}${err}")
  endif()
  expect_match("the Debug program run as Release" "${out}" "left: \"Debug\"\n right: \"Release\"")
  # Without a configuration CTest has no program to run, and says so.
  execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${configs}" --output-on-failure
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(status STREQUAL "0")
    fail("ctest without -C passed in a multi-configuration tree:\n${out}${err}")
  endif()
  expect_match("ctest without -C" "${out}" "ctest -C <configuration>")
  string(TIMESTAMP end "%s")
  math(EXPR seconds "${end} - ${start}")
  message(STATUS "${configs}: configured, built and tested in ${seconds} s")
endif()

file(REMOVE_RECURSE "${work}")
