// Whole-program tests of the JUnit file for CI readers as CI tools read it:
// python3-junitparser reads it back, xmllint checks it against the rules of
// the strict schema that Jenkins' xUnit plugin applies (with the file and line
// of each testcase allowed, testing/junit/ci_junit.xsd).
// Also NO_COLOR on a real terminal (script(1)). Linux only: the readers are
// Linux programs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/system.hpp"
#include "testing/lint_checks.hpp"
#include "testing/lint_program.hpp"
#include "testing/run_program.hpp"

namespace zl_testing {
namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kXmllint = "/usr/bin/xmllint";
const std::string kSchema = std::string(ZL_SOURCE_DIR) + "/testing/junit/ci_junit.xsd";

// kReader prints what a CI tool sees in the file: per suite its counts and
// whether time, timestamp and host are there; per case its name, time,
// file, line, result kind, and for a failure its message and text. It exits
// 3 when a time has more than three decimals.
constexpr const char* kReader = R"PY(
import re, sys
from junitparser import JUnitXml, Failure, Skipped, Error
xml = JUnitXml.fromfile(sys.argv[1])
for suite in xml:
    print("suite", suite.name, suite.tests, suite.failures, suite.errors, suite.skipped,
          suite.time >= 0, bool(suite.timestamp), bool(suite.hostname))
    for case in suite:
        raw = case._elem.get("time")
        if not re.fullmatch(r"[0-9]+(\.[0-9]{1,3})?", raw or ""):
            print("bad time", raw)
            sys.exit(3)
        kinds = [type(r).__name__ for r in case.result]
        print("case", case.name, case.classname, case._elem.get("file"), case._elem.get("line"),
              ",".join(kinds) or "passed")
        for r in case.result:
            if isinstance(r, Failure):
                print("message", r.message)
                print("text", (r.text or "").replace("\n", "|"))
        out = case.system_out
        if out:
            print("out", out.replace("\n", "|"))
)PY";

class CiJunitFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::path_exists(kPython) || !platform::path_exists(kXmllint)) {
      GTEST_SKIP() << "needs /usr/bin/python3 (with python3-junitparser) and xmllint";
    }
    temp_ = make_temp_dir("zl-ci-junit-test-");
    reader_ = platform::join_path(temp_, "reader.py");
    ASSERT_TRUE(platform::write_file_nofollow(reader_, kReader).ok());
  }
  void TearDown() override {
    std::error_code ignored;
    if (!temp_.empty()) std::filesystem::remove_all(temp_, ignored);
  }

  // run_with_file runs the program with XML_OUTPUT_FILE set and returns what
  // the reader printed about the file (after xmllint accepted it).
  std::string read_back(const std::string& exe, std::vector<std::string> args, EnvChanges env,
                        ProgramResult* program = nullptr) {
    const std::string file = platform::join_path(temp_, "report.xml");
    (void)platform::remove_file(file);
    env.emplace_back("XML_OUTPUT_FILE", file);
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) env.emplace_back(name, temp_);
    env.emplace_back("CHECK_BACKTRACE", std::nullopt);
    ProgramResult result = run_program(build_path(exe), std::move(args), env);
    if (program != nullptr) *program = result;
    const ProgramResult lint = run_program(kXmllint, {"--noout", "--schema", kSchema, file});
    EXPECT_EQ(lint.exit_code, std::optional<std::int32_t>(0)) << lint.stderr_bytes;
    EXPECT_EQ(lint.stderr_bytes, file + " validates\n");
    const ProgramResult read = run_program(kPython, {reader_, file});
    EXPECT_EQ(read.exit_code, std::optional<std::int32_t>(0))
        << read.stdout_bytes << read.stderr_bytes;
    return read.stdout_bytes;
  }

  std::string temp_;
  std::string reader_;
};

// case_line: what the reader prints for `check`, declared in tests/lint.cpp,
// with the result kind `result`.
std::string case_line(const char* check, const char* result) {
  return "case " + std::string(check) + " integration tests/lint.cpp " +
         std::to_string(marker_line(check)) + " " + result + "\n";
}

TEST_F(CiJunitFile, PassingRun) {
  const std::string seen = read_back("zelvane-lint-checks", {"--test-threads", "1"}, {});
  EXPECT_EQ(seen, "suite zelvane-lint-checks 3 0 0 0 True True True\n" +
                      case_line(kClean, "passed") + case_line(kFindings, "passed") +
                      case_line(kJson, "passed"));
}

TEST_F(CiJunitFile, FailingRunCarriesMessagesAndReports) {
  ProgramResult program;
  const std::string seen =
      read_back("zelvane-lint-checks-fake", {"--test-threads", "1", "clean", "deterministic"},
                {{"FAKE_ZELVANE_STDOUT", "plain text\n"}, {"FAKE_ZELVANE_EXIT", "1"}}, &program);
  EXPECT_EQ(program.exit_code, std::optional<std::int32_t>(101));
  EXPECT_THAT(seen, HasSubstr("suite zelvane-lint-checks-fake 2 2 0 0 True True True\n"));
  EXPECT_THAT(seen, HasSubstr(case_line(kClean, "Failure") +
                              "message assertion `left == right` failed\n"
                              "text tests/lint.cpp:" +
                              lint_where(kCleanExit, kClean) +
                              ": assertion `left == right` failed|"
                              "thread 'lint_clean_manifest_exits_zero_and_emits_prompt' ("));
  EXPECT_THAT(seen,
              HasSubstr(") panicked at tests/lint.cpp:" + lint_where(kCleanExit, kClean) +
                        ":|assertion `left == right` failed|  left: Some(1)| right: Some(0)|"));
  EXPECT_THAT(seen,
              HasSubstr(case_line(kFindings, "Failure") +
                        "message assertion failed: stdout.contains(\"requirement_quality\")\n"));
  EXPECT_THAT(seen, Not(HasSubstr("\nout ")));
}

TEST_F(CiJunitFile, IgnoredAndFilteredChecks) {
  // Benchmark mode without --test reports every selected check ignored; the
  // filter leaves one out, which the file does not show.
  const std::string seen = read_back("zelvane-lint-checks", {"--bench", "json", "clean"}, {});
  EXPECT_EQ(seen, "suite zelvane-lint-checks 2 0 0 2 True True True\n" +
                      case_line(kClean, "Skipped") + case_line(kJson, "Skipped"));
}

TEST_F(CiJunitFile, ToolStoppedByItsTimeLimit) {
  const std::string seen = read_back(
      "zelvane-lint-checks-fake", {"--exact", "lint_clean_manifest_exits_zero_and_emits_prompt"},
      {{"FAKE_ZELVANE_DELAY_MS", "20000"}, {"ZELVANE_TOOL_TIMEOUT", "1"}});
  EXPECT_THAT(seen, HasSubstr("suite zelvane-lint-checks-fake 1 1 0 0 True True True\n"));
  // The stop is the message; the text starts with the failing expectation.
  EXPECT_THAT(seen, HasSubstr("message the tool was stopped after 1 second (ZELVANE_TOOL_TIMEOUT)\n"
                              "text tests/lint.cpp:" +
                              lint_where(kCleanExit, kClean) +
                              ": assertion `left == right` failed|"
                              "the tool was stopped after 1 second (ZELVANE_TOOL_TIMEOUT)||"
                              "thread 'lint_clean_manifest_exits_zero_and_emits_prompt' ("));
  EXPECT_THAT(seen, HasSubstr("|  left: None| right: Some(0)|"));
}

TEST_F(CiJunitFile, CheckOverItsTimeAndPassedOutput) {
  // --ensure-time with a tiny critical time: a time-limit failure; with
  // --show-output --nocapture off, a passed check's output is system-out.
  const std::string seen = read_back("zelvane-lint-checks-fake",
                                     {"-Z", "unstable-options", "--ensure-time", "--exact",
                                      "lint_clean_manifest_exits_zero_and_emits_prompt"},
                                     {{"CHECK_PREVIEW", "1"},
                                      {"CHECK_TIME_INTEGRATION", "0,0"},
                                      {"FAKE_ZELVANE_STDOUT", kGoodText}});
  EXPECT_THAT(seen, HasSubstr(case_line(kClean, "Failure") +
                              "message time limit exceeded\ntext note: the check ran for "));
}

// Each check in a process of its own: a crash and a stop by the check time
// limit are failures of their own checks, and the file holds every check.
TEST_F(CiJunitFile, CrashedAndStoppedChecksInTheirOwnProcesses) {
  const std::string seen = read_back(
      "trial-checks", {"--exact", "a_passes", "c_crashes", "h_hangs", "--test-threads", "1"},
      {{"CHECK_ISOLATION", "process"}, {"CHECK_TIMEOUT", "1"}, crashes_to_the_program()});
  EXPECT_THAT(seen, HasSubstr("suite trial-checks 3 2 0 0 True True True\n"));
  EXPECT_THAT(seen, HasSubstr("case a_passes top_level trial_checks.cpp "));
  EXPECT_THAT(seen, HasSubstr(" Failure\nmessage the check's process ended by signal 11 (SIGSEGV)\n"
                              "text c_crashes wrote this before it crashed|the check's process "
                              "ended by signal 11 (SIGSEGV)|\n"));
  EXPECT_THAT(seen, HasSubstr(" Failure\nmessage the check was stopped after 1 second "
                              "(CHECK_TIMEOUT)\ntext h_hangs wrote this|the check was stopped "
                              "after 1 second (CHECK_TIMEOUT)|\n"));
}

TEST_F(CiJunitFile, EachShardsFile) {
  std::string all;
  for (const char* index : {"0", "1"}) {
    all += read_back("zelvane-lint-checks", {"--test-threads", "1"},
                     {{"CHECK_TOTAL_SHARDS", "2"}, {"CHECK_SHARD_INDEX", index}});
  }
  EXPECT_EQ(all, "suite zelvane-lint-checks 2 0 0 0 True True True\n" +
                     case_line(kClean, "passed") + case_line(kJson, "passed") +
                     "suite zelvane-lint-checks 1 0 0 0 True True True\n" +
                     case_line(kFindings, "passed"));
}

// The schema's rules refuse what strict readers refuse, so the validation
// above can fail: counts beyond the allowed ones on testsuites, a testcase
// without a name, a property without a value.
TEST_F(CiJunitFile, SchemaRefusesWhatStrictReadersRefuse) {
  const std::string file = platform::join_path(temp_, "bad.xml");
  const std::string good_case = R"(<testcase name="n" file="f" line="1"/>)";
  const std::string suite = R"(<testsuite name="s" tests="1" failures="0" errors="0">)";
  const std::vector<std::string> bad = {
      R"(<testsuites skipped="0">)" + suite + good_case + "</testsuite></testsuites>",
      R"(<testsuites timestamp="2026-01-01T00:00:00Z">)" + suite + good_case +
          "</testsuite></testsuites>",
      "<testsuites>" + suite + R"(<testcase file="f"/></testsuite></testsuites>)",
      "<testsuites>" + suite + R"(<properties><property name="p"/></properties>)" + good_case +
          "</testsuite></testsuites>",
  };
  for (const std::string& document : bad) {
    ASSERT_TRUE(platform::write_file_nofollow(file, document).ok());
    const ProgramResult lint = run_program(kXmllint, {"--noout", "--schema", kSchema, file});
    EXPECT_NE(lint.exit_code, std::optional<std::int32_t>(0)) << document;
  }
  ASSERT_TRUE(platform::write_file_nofollow(
                  file, "<testsuites>" + suite + good_case + "</testsuite></testsuites>")
                  .ok());
  EXPECT_EQ(run_program(kXmllint, {"--noout", "--schema", kSchema, file}).exit_code,
            std::optional<std::int32_t>(0));
}

TEST(NoColor, TurnsAutoColourOffOnATerminal) {
  if (!platform::path_exists("/usr/bin/script")) GTEST_SKIP() << "script(1) is not installed";
  const bool described = platform::path_exists("/usr/share/terminfo/x/xterm-256color") ||
                         platform::path_exists("/lib/terminfo/x/xterm-256color");
  if (!described) GTEST_SKIP() << "no terminal description for xterm-256color";
  const std::string temp = make_temp_dir("zl-no-color-test-");
  const std::string command =
      shell_quoted(build_path("zelvane-lint-checks")) + " --color auto --test-threads 1";
  struct Case {
    std::optional<std::string> no_color;
    bool coloured;
  };
  for (const Case& c : {Case{std::nullopt, true}, Case{"", true}, Case{"1", false}}) {
    const EnvChanges env = {{"TERM", "xterm-256color"},
                            {"TERMINFO", std::nullopt},
                            {"TERMINFO_DIRS", std::nullopt},
                            {"CHECK_NOCAPTURE", std::nullopt},
                            {"TMPDIR", temp},
                            {"NO_COLOR", c.no_color}};
    const ProgramResult tty = run_program("/usr/bin/script", {"-qfec", command, "/dev/null"}, env);
    EXPECT_EQ(tty.exit_code, std::optional<std::int32_t>(0)) << tty.stdout_bytes;
    if (c.coloured) {
      EXPECT_THAT(tty.stdout_bytes, HasSubstr("\x1b[32mok")) << c.no_color.value_or("(absent)");
    } else {
      EXPECT_THAT(tty.stdout_bytes, Not(HasSubstr("\x1b["))) << *c.no_color;
      EXPECT_THAT(tty.stdout_bytes, HasSubstr("test result: ok."));
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(temp, ignored);
}

}  // namespace
}  // namespace zl_testing
