// Whole-program tests of CHECK_RETRIES with the trial check program: a check
// that fails on its first try passes on its second and is reported as flaky
// (pretty line and section, JSON members, the CI JUnit file's elements); a
// check failing every try is reported once with its last try's output; checks
// expected to fail and ignored checks run once; the setting at 0 or absent
// changes nothing; bad values stop the program. Each run is made in both
// isolation modes, with the checks that leave a thread-mode run alive.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "testing/golden_cases.hpp"
#include "testing/golden_mask.hpp"
#include "testing/run_program.hpp"

namespace zl_testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kTrials = "trial-checks";

// The checks of the trial program that end normally on a thread.
const std::vector<std::string> kThreadSafe = {
    "a_passes",           "b_fails",   "f_throws",         "i_flaky",
    "j_expected_failure", "k_ignored", "m_fails_counting", "n_expected_failure_passes"};

std::string read_or_empty(const std::string& path) {
  auto text = platform::read_file(path);
  return text.ok() ? text.value() : std::string();
}

// place: the first line's start of a trial check's failure text in the CI
// JUnit file: the failing expectation's place.
std::string place(const std::string& line_and_column) {
  return "trial_checks.cpp:" + line_and_column + ": ";
}

// Runs: one fixture per isolation mode; each run gets a fresh temporary
// directory for the checks' counters, scratch files and the JUnit file.
class Retries : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { temp_ = make_temp_dir("zl-retries-test-"); }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(temp_), ignored);
  }

  struct Run {
    ProgramResult result;
    std::string masked_stdout;
    std::string junit;  // the CI JUnit file, when one was asked for
    std::string log;    // the log file, when `options` hold kLog
    std::string counters;
  };

  // In `options`: replaced by the path of a log file.
  static constexpr const char* kLog = "{LOG}";

  // run starts the trial program on `checks` (exact names, one worker) with
  // the retries setting (absent when nullopt), every other setting pinned.
  // `tried_before`: the tries each counting check counts as made already.
  Run run(const std::vector<std::string>& checks, std::optional<std::string> retries,
          std::vector<std::string> options = {}, bool junit = false, int tried_before = 0) {
    const std::string area = platform::join_path(temp_, "run" + std::to_string(++runs_));
    const std::string counters = platform::join_path(area, "counters");
    EXPECT_TRUE(platform::create_dir_all(counters).ok());
    if (tried_before != 0) {
      for (const std::string& name : checks) {
        EXPECT_TRUE(platform::write_file_nofollow(platform::join_path(counters, name + ".count"),
                                                  std::to_string(tried_before))
                        .ok());
      }
    }
    const std::string log = platform::join_path(area, "run.log");
    for (std::string& option : options) {
      if (option == kLog) option = log;
    }
    EnvChanges env = {{"CHECK_ISOLATION", GetParam()},
                      {"CHECK_RETRIES", std::move(retries)},
                      {"TRIAL_COUNTER_DIR", counters}};
    const std::string xml = platform::join_path(area, "report.xml");
    if (junit) env.emplace_back("XML_OUTPUT_FILE", xml);
    if (!options.empty() && options.front() == "-Z") env.emplace_back("CHECK_PREVIEW", "1");
    std::vector<std::string> args = std::move(options);
    for (const char* fixed : {"--test-threads", "1", "--exact"}) args.emplace_back(fixed);
    args.insert(args.end(), checks.begin(), checks.end());

    Run out;
    const std::string program = build_path(kTrials);
    out.result =
        run_program(program, std::move(args), golden::pinned_env(area, env), std::string());
    MaskOptions mask;
    mask.program = program;
    out.masked_stdout = mask_varying(out.result.stdout_bytes, mask);
    if (junit) out.junit = read_or_empty(xml);
    out.log = read_or_empty(log);
    for (const std::string& name : checks) {
      const std::string count = read_or_empty(platform::join_path(counters, name + ".count"));
      if (!count.empty()) out.counters += name + "=" + count + " ";
    }
    return out;
  }

  std::string temp_;
  int runs_ = 0;
};

TEST_P(Retries, AFlakyCheckPassesOnItsSecondTryAndIsReportedFlaky) {
  const Run pretty = run({"a_passes", "i_flaky"}, "2");
  EXPECT_EQ(pretty.result.exit_code, std::optional<std::int32_t>(0)) << pretty.masked_stdout;
  EXPECT_EQ(pretty.result.stderr_bytes, "");
  EXPECT_EQ(pretty.counters, "i_flaky=2 ");
  EXPECT_THAT(pretty.masked_stdout, HasSubstr("\nrunning 2 tests\n"
                                              "test a_passes ... ok\n"
                                              "test i_flaky ... ok (flaky: passed on try 2 of 3)\n"
                                              "\nflaky:\n"
                                              "    i_flaky (try 2)\n"
                                              "\ntest result: ok. 2 passed; 0 failed; 0 ignored; "
                                              "0 measured; "));

  const Run terse = run({"a_passes", "i_flaky"}, "2", {"--format", "terse"});
  EXPECT_EQ(terse.result.exit_code, std::optional<std::int32_t>(0)) << terse.masked_stdout;
  EXPECT_THAT(terse.masked_stdout, HasSubstr("\nrunning 2 tests\n"
                                             ".."));
  EXPECT_THAT(terse.masked_stdout, HasSubstr("\nflaky:\n"
                                             "    i_flaky (try 2)\n"
                                             "\ntest result: ok. 2 passed;"));

  const Run json = run({"i_flaky"}, "2", {"-Z", "unstable-options", "--format", "json"});
  EXPECT_EQ(json.result.exit_code, std::optional<std::int32_t>(0)) << json.masked_stdout;
  EXPECT_THAT(json.masked_stdout,
              HasSubstr("{ \"type\": \"test\", \"name\": \"i_flaky\", \"event\": \"ok\", "
                        "\"flaky\": true, \"tries\": 2 }\n"));
  EXPECT_THAT(json.masked_stdout, HasSubstr("{ \"type\": \"suite\", \"event\": \"ok\", "
                                            "\"passed\": 1, \"failed\": 0,"));
}

TEST_P(Retries, TheJunitReportAndTheLogFileShowAFlakyPassAsAPass) {
  // i_flaky passing on its second try after a failed first one, and passing
  // on its only try (its counter set as if it had been tried once): the same
  // JUnit report on standard output, the same log file.
  const std::vector<std::string> junit = {"-Z", "unstable-options", "--format", "junit"};
  const std::vector<std::string> logged = {"--logfile", kLog};
  for (const std::vector<std::string>& options : {junit, logged}) {
    SCOPED_TRACE(options.back());
    const Run flaky = run({"i_flaky"}, "2", options);
    const Run passed = run({"i_flaky"}, std::nullopt, options, false, 1);
    EXPECT_EQ(flaky.counters, "i_flaky=2 ");
    EXPECT_EQ(passed.counters, "i_flaky=2 ");
    EXPECT_EQ(flaky.result.exit_code, std::optional<std::int32_t>(0)) << flaky.masked_stdout;
    if (options == junit) {
      EXPECT_THAT(flaky.masked_stdout, HasSubstr("<testcase classname=\"top_level\" "
                                                 "name=\"i_flaky\" time=\"0\"/>"));
      EXPECT_EQ(flaky.masked_stdout, passed.masked_stdout);
    } else {
      EXPECT_EQ(flaky.log, "ok i_flaky\n");
      EXPECT_EQ(flaky.log, passed.log);
    }
  }
}

TEST_P(Retries, ACheckFailingEveryTryIsReportedOnceWithItsLastTry) {
  const Run pretty = run({"b_fails", "f_throws", "m_fails_counting"}, "2");
  EXPECT_EQ(pretty.result.exit_code, std::optional<std::int32_t>(101));
  EXPECT_EQ(pretty.counters, "m_fails_counting=3 ");
  const std::string& out = pretty.masked_stdout;
  EXPECT_THAT(out, HasSubstr("test b_fails ... FAILED (3 tries)\n"
                             "test f_throws ... FAILED (3 tries)\n"
                             "test m_fails_counting ... FAILED (3 tries)\n"));
  // One block per check, with the last try's output alone.
  EXPECT_EQ(count_of(out, "---- m_fails_counting stdout ----\n"), 1u) << out;
  EXPECT_THAT(out, HasSubstr("---- m_fails_counting stdout ----\nm_fails_counting try 3\n"));
  EXPECT_THAT(out, Not(HasSubstr("m_fails_counting try 1")));
  EXPECT_THAT(out, Not(HasSubstr("m_fails_counting try 2")));
  EXPECT_EQ(count_of(out, "b_fails wrote this\n"), 1u) << out;
  EXPECT_EQ(count_of(out, "f_throws wrote this\n"), 1u) << out;
  EXPECT_THAT(out, Not(HasSubstr("flaky:")));
  EXPECT_THAT(out, HasSubstr("\ntest result: FAILED. 0 passed; 3 failed; 0 ignored; "));

  const Run json = run({"m_fails_counting"}, "2", {"-Z", "unstable-options", "--format", "json"});
  EXPECT_THAT(json.masked_stdout,
              HasSubstr("{ \"type\": \"test\", \"name\": \"m_fails_counting\", \"event\": "
                        "\"failed\", \"stdout\": \"m_fails_counting try 3\\n"));
  EXPECT_THAT(json.masked_stdout, HasSubstr("\", \"tries\": 3 }\n"));
  EXPECT_EQ(count_of(json.masked_stdout, "\"tries\""), 1u);
}

TEST_P(Retries, ExpectedFailuresAndIgnoredChecksRunOnce) {
  const Run pretty = run({"j_expected_failure", "k_ignored", "n_expected_failure_passes"}, "3");
  EXPECT_EQ(pretty.result.exit_code, std::optional<std::int32_t>(101));
  // n_expected_failure_passes did not fail as expected: a failure, not retried.
  EXPECT_EQ(pretty.counters, "n_expected_failure_passes=1 ");
  EXPECT_THAT(pretty.masked_stdout,
              HasSubstr("test j_expected_failure - should panic ... ok\n"
                        "test k_ignored ... ignored, not today\n"
                        "test n_expected_failure_passes - should panic ... FAILED\n"));
  EXPECT_EQ(count_of(pretty.masked_stdout, "n_expected_failure_passes try 1\n"), 1u);
  EXPECT_THAT(pretty.masked_stdout, Not(HasSubstr(" tries)")));
  EXPECT_THAT(pretty.masked_stdout, Not(HasSubstr("flaky")));
}

TEST_P(Retries, TheCiJunitFileHoldsEveryEarlierTry) {
  const Run flaky = run({"i_flaky", "m_fails_counting", "a_passes"}, "2", {}, true);
  EXPECT_EQ(flaky.result.exit_code, std::optional<std::int32_t>(101));
  const std::string& xml = flaky.junit;
  ASSERT_THAT(xml, HasSubstr("<testsuite name=\"trial-checks\" tests=\"3\" failures=\"1\""));
  // The flaky check: its failed first try, then its passing try's output.
  EXPECT_THAT(xml, HasSubstr("name=\"i_flaky\""));
  EXPECT_THAT(xml, HasSubstr("      <flakyFailure message=\"fails on odd tries\" type=\"assert\">\n"
                             "        <system-out>" +
                             place("98:3") +
                             "fails on odd tries\n"
                             "i_flaky try 1\n"));
  EXPECT_THAT(xml, HasSubstr("</system-out>\n"
                             "      </flakyFailure>\n"
                             "      <system-out>i_flaky try 2\n</system-out>\n"));
  // The check failing every try: its last try as the failure, then the two
  // earlier ones.
  EXPECT_THAT(xml, HasSubstr("      <failure message=\"fails on every try\" type=\"assert\">" +
                             place("119:3") + "fails on every try\nm_fails_counting try 3\n"));
  EXPECT_EQ(count_of(xml, "<rerunFailure message=\"fails on every try\" type=\"assert\">"), 2u)
      << xml;
  EXPECT_THAT(xml, HasSubstr("<system-out>" + place("119:3") +
                             "fails on every try\nm_fails_counting try 1\n"));
  EXPECT_THAT(xml, HasSubstr("<system-out>" + place("119:3") +
                             "fails on every try\nm_fails_counting try 2\n"));
  EXPECT_LT(xml.find("m_fails_counting try 3"), xml.find("m_fails_counting try 1"));
  EXPECT_LT(xml.find("m_fails_counting try 1"), xml.find("m_fails_counting try 2"));
  EXPECT_EQ(count_of(xml, "<failure "), 1u);
}

TEST_P(Retries, AbsentOrZeroChangesNothing) {
  // The same runs without the setting, empty (absent), and at 0: the
  // same bytes in every format and in the CI JUnit file (its times and time
  // stamp aside), and i_flaky fails on its only try.
  struct Format {
    const char* label;
    std::vector<std::string> options;
  };
  const Format formats[] = {
      {"pretty", {}},
      {"terse", {"--format", "terse"}},
      {"json", {"-Z", "unstable-options", "--format", "json"}},
      {"junit", {"-Z", "unstable-options", "--format", "junit"}},
  };
  auto without_times = [](const std::string& xml) {
    static const std::regex varying(R"((time|timestamp)="[^"]*")");
    return std::regex_replace(mask_varying(xml, MaskOptions{}), varying, "$1=\"\"");
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(f.label);
    const Run absent = run(kThreadSafe, std::nullopt, f.options, true);
    EXPECT_EQ(absent.result.exit_code, std::optional<std::int32_t>(101));
    EXPECT_EQ(absent.counters, "i_flaky=1 m_fails_counting=1 n_expected_failure_passes=1 ");
    for (const char* retry_word : {"flaky:", "(flaky", "\"flaky\"", " tries)", "\"tries\""}) {
      EXPECT_THAT(absent.masked_stdout, Not(HasSubstr(retry_word)));
    }
    EXPECT_THAT(absent.junit, Not(HasSubstr("Failure")));
    for (const char* value : {"", "0", "00"}) {
      SCOPED_TRACE(std::string("CHECK_RETRIES=") + value);
      const Run same = run(kThreadSafe, value, f.options, true);
      EXPECT_EQ(same.result.exit_code, absent.result.exit_code);
      EXPECT_EQ(same.masked_stdout, absent.masked_stdout);
      EXPECT_EQ(same.result.stderr_bytes, absent.result.stderr_bytes);
      EXPECT_EQ(same.counters, absent.counters);
      EXPECT_EQ(without_times(same.junit), without_times(absent.junit));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Isolation, Retries, ::testing::Values("thread", "process"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

TEST(RetriesSetting, BadValuesStopTheProgramBeforeAnyCheckRuns) {
  const std::string temp = make_temp_dir("zl-retries-bad-");
  for (const char* value : {"-1", "101", "x", "1.5", " 1", "18446744073709551617"}) {
    SCOPED_TRACE(value);
    const ProgramResult result = run_program(build_path(kTrials), {"--exact", "a_passes"},
                                             golden::pinned_env(temp, {{"CHECK_RETRIES", value}}));
    EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(101));
    EXPECT_EQ(result.stdout_bytes, "");
    EXPECT_EQ(result.stderr_bytes, "error: CHECK_RETRIES is `" + std::string(value) +
                                       "`, should be a whole number from 0 to 100\n");
  }
  // The largest value is accepted.
  const ProgramResult most = run_program(build_path(kTrials), {"--exact", "a_passes"},
                                         golden::pinned_env(temp, {{"CHECK_RETRIES", "100"}}));
  EXPECT_EQ(most.exit_code, std::optional<std::int32_t>(0)) << most.stderr_bytes;
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::u8path(temp), ignored);
}

// The golden runs that pass (nothing to retry) give their golden bytes with
// retries allowed, and every golden run gives them with the setting at 0.
TEST(RetriesSetting, GoldenRunsAreUnchanged) {
  for (golden::GoldenCase c : golden::golden_cases()) {
    for (const char* value : {"0", "3"}) {
      if (std::string(value) != "0" && c.exit_code != 0) continue;
      SCOPED_TRACE(c.name + " with CHECK_RETRIES=" + value);
      golden::GoldenCase with = c;
      with.env.emplace_back("CHECK_RETRIES", value);
      const golden::CaseRun run = golden::run_case(with);
      ASSERT_EQ(run.result.error, "");
      EXPECT_EQ(run.result.exit_code, std::optional<std::int32_t>(c.exit_code));
      const MaskOptions mask = golden::mask_options(c, run);
      golden::expect_golden(c.name + ".stdout", mask_varying(run.result.stdout_bytes, mask));
      if (c.log_file) {
        ASSERT_TRUE(run.log.has_value());
        golden::expect_golden(c.name + ".log", mask_varying(*run.log, mask));
      }
    }
  }
}

}  // namespace
}  // namespace zl_testing
