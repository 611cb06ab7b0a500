// Whole-program test of the CI JUnit file of a run with retries as CI tools
// read it: xmllint checks that it is well-formed, python3-junitparser reads
// its suite and cases (a flaky check as passed, a check failing every try as
// one failure) and the elements of the earlier tries inside each testcase.
// Linux only: the readers are Linux programs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "testing/golden_cases.hpp"
#include "testing/run_program.hpp"

namespace zl_testing {
namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kXmllint = "/usr/bin/xmllint";

// kReader prints per suite its counts, per case its name and the result
// kinds junitparser sees, its own system-out, and then each element of an
// earlier try: its tag, message, type and system-out. Texts are shown on one
// line with thread ids masked and the backtrace hint left out (a run shows
// it once per process).
constexpr const char* kReader = R"PY(
import re, sys
from junitparser import JUnitXml
def flat(text):
    text = re.sub(r"\(\d+\) panicked", "(TID) panicked", text or "")
    text = re.sub(r"note: run with `CHECK_BACKTRACE=1`[^\n]*\n", "", text)
    return text.replace("\n", "|")
xml = JUnitXml.fromfile(sys.argv[1])
for suite in xml:
    print("suite", suite.name, suite.tests, suite.failures, suite.errors, suite.skipped)
    for case in suite:
        kinds = [type(r).__name__ for r in case.result]
        print("case", case.name, ",".join(kinds) or "passed")
        for r in case.result:
            print("  result", r.message, flat(r.text))
        if case.system_out:
            print("  out", flat(case.system_out))
        for child in case._elem:
            if child.tag in ("flakyFailure", "rerunFailure"):
                out = child.find("system-out")
                print("  " + child.tag, child.get("message"), child.get("type"),
                      flat(out.text if out is not None else ""))
)PY";

class RetriesCiJunit : public ::testing::TestWithParam<const char*> {};

TEST_P(RetriesCiJunit, ReadBackByCiReaders) {
  if (!platform::path_exists(kPython) || !platform::path_exists(kXmllint)) {
    GTEST_SKIP() << "needs /usr/bin/python3 (with python3-junitparser) and xmllint";
  }
  const std::string temp = make_temp_dir("zl-retries-junit-");
  const std::string reader = platform::join_path(temp, "reader.py");
  ASSERT_TRUE(platform::write_file_nofollow(reader, kReader).ok());
  const std::string counters = platform::join_path(temp, "counters");
  ASSERT_TRUE(platform::create_dir_all(counters).ok());
  const std::string file = platform::join_path(temp, "report.xml");

  const ProgramResult run = run_program(
      build_path("trial-checks"),
      {"--test-threads", "1", "--exact", "a_passes", "i_flaky", "m_fails_counting", "k_ignored"},
      golden::pinned_env(temp, {{"CHECK_ISOLATION", GetParam()},
                                {"CHECK_RETRIES", "2"},
                                {"TRIAL_COUNTER_DIR", counters},
                                {"XML_OUTPUT_FILE", file}}));
  EXPECT_EQ(run.exit_code, std::optional<std::int32_t>(101)) << run.stdout_bytes;

  const ProgramResult lint = run_program(kXmllint, {"--noout", file});
  EXPECT_EQ(lint.exit_code, std::optional<std::int32_t>(0)) << lint.stderr_bytes;
  EXPECT_EQ(lint.stderr_bytes, "");
  const ProgramResult read = run_program(kPython, {reader, file});
  EXPECT_EQ(read.exit_code, std::optional<std::int32_t>(0))
      << read.stdout_bytes << read.stderr_bytes;
  const std::string m_fails = "||thread 'm_fails_counting' (TID) panicked at trial_checks.cpp:";
  // Each failure's text starts with the failing expectation's place.
  const std::string m_place = "trial_checks.cpp:119:3: fails on every try|";
  // The flaky check passed (junitparser sees no result) with its passing
  // try's output; the one failing every try is one failure, the last try's.
  EXPECT_EQ(read.stdout_bytes,
            "suite trial-checks 4 1 0 1\n"
            "case a_passes passed\n"
            "  out a_passes wrote this|\n"
            "case i_flaky passed\n"
            "  out i_flaky try 2|\n"
            "  flakyFailure fails on odd tries assert trial_checks.cpp:98:3: fails on odd "
            "tries|i_flaky try 1||thread 'i_flaky' (TID) panicked at trial_checks.cpp:98:3:|fails "
            "on odd tries|\n"
            "case k_ignored Skipped\n"
            "  result None \n"
            "case m_fails_counting Failure\n"
            "  result fails on every try " +
                m_place + "m_fails_counting try 3" + m_fails +
                "119:3:|fails on every try|\n"
                "  rerunFailure fails on every try assert " +
                m_place + "m_fails_counting try 1" + m_fails +
                "119:3:|fails on every try|\n"
                "  rerunFailure fails on every try assert " +
                m_place + "m_fails_counting try 2" + m_fails + "119:3:|fails on every try|\n");
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::u8path(temp), ignored);
}

INSTANTIATE_TEST_SUITE_P(Isolation, RetriesCiJunit, ::testing::Values("thread", "process"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace zl_testing
