// Whole-program tests of GitHub Actions' annotations and job summary with the
// trial check program. Its check p_prints_commands prints workflow commands
// of its own on both streams and fails; a reader of workflow commands written
// from GitHub's documented syntax reads the program's output the ways GitHub's
// runner can see it and must find exactly the program's own annotations:
// the error of the failed check and the warning of the flaky one, never a
// line a check printed; standard output stays as it is outside GitHub.
// Without GITHUB_ACTIONS, or with CHECK_GITHUB_ANNOTATIONS=0, both streams
// stay as they were; a listing writes no annotations and no summary; a
// summary file that cannot be written stops the run before any check. Each
// run is made with capture on and off, each check on a thread and in a
// process of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/fs.hpp"
#include "testing/golden_cases.hpp"
#include "testing/golden_mask.hpp"
#include "testing/run_program.hpp"
#include "testing/workflow_commands.hpp"

namespace zl_testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kTrials = "trial-checks";

TEST(GithubCommandReader, FollowsTheDocumentedSyntax) {
  // The reader itself, on lines whose reading the documentation settles.
  const CommandReader reader =
      read_commands({"text ::error::not at the start\n"
                     "  ::error file=a%2Cb.cpp,line=3,title=t%3A1::two%0Alines 100%25\n"
                     "::stop-commands::tok\n"
                     "::error::stopped\n"
                     "::other::\n"
                     "::tok::\n"
                     "::warning::again\n"});
  ASSERT_EQ(reader.commands().size(), 2u);
  EXPECT_EQ(reader.commands()[0].name, "error");
  EXPECT_EQ(reader.commands()[0].property("file"), "a,b.cpp");
  EXPECT_EQ(reader.commands()[0].property("line"), "3");
  EXPECT_EQ(reader.commands()[0].property("title"), "t:1");
  EXPECT_EQ(reader.commands()[0].data, "two\nlines 100%");
  EXPECT_EQ(reader.commands()[1].name, "warning");
  EXPECT_EQ(reader.commands()[1].data, "again");
  EXPECT_FALSE(reader.stopped());
}

// ---- the runs ----------------------------------------------------------------

struct Mode {
  const char* isolation;
  bool capture;
};

class GithubActions : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override { temp_ = make_temp_dir("zl-github-test-"); }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(temp_), ignored);
  }

  // run starts the trial program on `checks` (exact names, one worker, one
  // retry) in the fixture's mode with `env` last.
  ProgramResult run(std::vector<std::string> checks, EnvChanges env,
                    std::vector<std::string> options = {}) {
    const std::string area = platform::join_path(temp_, "run" + std::to_string(++runs_));
    const std::string counters = platform::join_path(area, "counters");
    EXPECT_TRUE(platform::create_dir_all(counters).ok());
    EnvChanges all = {{"CHECK_ISOLATION", GetParam().isolation},
                      {"CHECK_RETRIES", "1"},
                      {"TRIAL_COUNTER_DIR", counters},
                      {"TRIAL_C_STDIO", "1"}};
    all.insert(all.end(), env.begin(), env.end());
    std::vector<std::string> args = std::move(options);
    if (!GetParam().capture) args.emplace_back("--nocapture");
    for (const char* fixed : {"--test-threads", "1", "--exact"}) args.emplace_back(fixed);
    args.insert(args.end(), checks.begin(), checks.end());
    return run_program(build_path(kTrials), std::move(args), golden::pinned_env(area, all));
  }

  std::string temp_;
  int runs_ = 0;
};

const std::vector<std::string> kChecks = {"a_passes", "i_flaky", "p_prints_commands"};

TEST_P(GithubActions, OnlyTheRunsOwnAnnotationsAreReadAsCommands) {
  const ProgramResult plain = run(kChecks, {});
  const ProgramResult result = run(kChecks, {{"GITHUB_ACTIONS", "true"}});
  ASSERT_EQ(result.exit_code, std::optional<std::int32_t>(101)) << result.error;
  const std::string& out = result.stdout_bytes;
  const std::string& err = result.stderr_bytes;
  MaskOptions mask;
  mask.program = build_path(kTrials);
  // Standard output is what it is outside GitHub.
  EXPECT_EQ(mask_varying(out, mask), mask_varying(plain.stdout_bytes, mask));
  // The check's lines reached the output (captured in the report, or
  // written at once with capture off; on Windows the C library ends what it
  // writes with CR LF).
  EXPECT_THAT(out + err, HasSubstr("::error::fake error on stdout"));
  EXPECT_THAT(out + err, HasSubstr("::error::fake error on stderr"));
  EXPECT_THAT(out + err, HasSubstr("::error file=trial_checks.cpp,line=1::fake error"));
  EXPECT_THAT(out + err, HasSubstr("::error::fake error left in a buffer"));

  // Standard error: the stop line first, the resume line and the
  // annotations last, and between them what it has outside GitHub.
  ASSERT_THAT(err, StartsWith("::stop-commands::"));
  const std::string stop = err.substr(0, err.find('\n') + 1);
  const std::string token = stop.substr(17, stop.size() - 18);
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  const std::string resume_line = "::" + token + "::\n";
  const std::size_t resume = err.rfind(resume_line);
  ASSERT_NE(resume, std::string::npos);
  EXPECT_EQ(mask_varying(err.substr(stop.size(), resume - stop.size()), mask),
            mask_varying(plain.stderr_bytes, mask));
  const std::string annotations = err.substr(resume + resume_line.size());

  // None of the check's lines is read as a command: GitHub's runner reads
  // standard error alone in its order, and the two streams as the shield
  // orders them (the stop line before standard output, all of standard
  // output before the resume line); the annotations alone are exactly the
  // run's own.
  expect_own_annotations(read_commands({err}), "standard error");
  expect_own_annotations(read_commands({err.substr(0, resume), out, err.substr(resume)}),
                         "stop, standard output, resume");
  expect_own_annotations(read_commands({annotations}), "the annotations");
  EXPECT_EQ(read_commands({err}).stops(), 1);

  // Each run has a token of its own.
  const ProgramResult again = run({"a_passes"}, {{"GITHUB_ACTIONS", "true"}});
  EXPECT_THAT(again.stderr_bytes, StartsWith("::stop-commands::"));
  EXPECT_THAT(again.stderr_bytes, Not(HasSubstr(token)));
}

TEST_P(GithubActions, WithoutGithubOrSwitchedOffNothingChanges) {
  const std::string summary = platform::join_path(temp_, "summary.md");
  const ProgramResult plain = run(kChecks, {});
  struct Case {
    const char* label;
    EnvChanges env;
  };
  const std::vector<Case> cases = {
      {"switched off",
       {{"GITHUB_ACTIONS", "true"},
        {"CHECK_GITHUB_ANNOTATIONS", "0"},
        {"GITHUB_STEP_SUMMARY", summary}}},
      {"not GitHub", {{"GITHUB_ACTIONS", "false"}, {"GITHUB_STEP_SUMMARY", summary}}},
  };
  MaskOptions mask;
  mask.program = build_path(kTrials);
  for (const Case& c : cases) {
    const ProgramResult result = run(kChecks, c.env);
    EXPECT_EQ(result.exit_code, plain.exit_code) << c.label;
    EXPECT_EQ(mask_varying(result.stdout_bytes, mask), mask_varying(plain.stdout_bytes, mask))
        << c.label;
    EXPECT_EQ(mask_varying(result.stderr_bytes, mask), mask_varying(plain.stderr_bytes, mask))
        << c.label;
    EXPECT_FALSE(platform::path_exists(summary)) << c.label;
  }
}

TEST_P(GithubActions, TheSummaryIsAppendedAndAListingWritesNothing) {
  const std::string summary = platform::join_path(temp_, "summary.md");
  ASSERT_TRUE(platform::write_file_nofollow(summary, "# an earlier step's part\n").ok());
  const EnvChanges github = {{"GITHUB_ACTIONS", "true"}, {"GITHUB_STEP_SUMMARY", summary}};
  const ProgramResult result = run(kChecks, github);
  EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(101));
  auto text = platform::read_file(summary);
  ASSERT_TRUE(text.ok());
  EXPECT_THAT(text.value(), StartsWith("# an earlier step's part\n## trial-checks\n\n"
                                       "test result: FAILED. 2 passed; 1 failed; 0 ignored; "));
  EXPECT_THAT(text.value(), HasSubstr("\n| p&#95;prints&#95;commands | trial&#95;checks.cpp:" +
                                      declared_at("p_prints_commands") +
                                      " | assertion &#96;left == right&#96; failed<br>"));
  EXPECT_THAT(text.value(), HasSubstr("\n| i&#95;flaky | trial&#95;checks.cpp:" +
                                      declared_at("i_flaky") + " | 2 of 2 | "));
  EXPECT_THAT(text.value(), HasSubstr("### Slowest checks\n"));

  // A listing: the same output as without GitHub, and the file untouched.
  const ProgramResult listed = run(kChecks, github, {"--list"});
  const ProgramResult plain_list = run(kChecks, {}, {"--list"});
  EXPECT_EQ(listed.exit_code, std::optional<std::int32_t>(0));
  EXPECT_EQ(listed.stdout_bytes, plain_list.stdout_bytes);
  EXPECT_EQ(listed.stderr_bytes, plain_list.stderr_bytes);
  auto after = platform::read_file(summary);
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(after.value(), text.value());
}

TEST_P(GithubActions, AnUnwritableSummaryStopsTheRunBeforeAnyCheck) {
  // A directory cannot be opened as the summary file.
  const ProgramResult result =
      run(kChecks, {{"GITHUB_ACTIONS", "true"}, {"GITHUB_STEP_SUMMARY", temp_}});
  EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(101));
  EXPECT_EQ(result.stdout_bytes, "");
  EXPECT_THAT(result.stderr_bytes,
              StartsWith("error: cannot write the job summary named by GITHUB_STEP_SUMMARY (" +
                         temp_ + "): "));
  EXPECT_EQ(std::count(result.stderr_bytes.begin(), result.stderr_bytes.end(), '\n'), 1);
}

INSTANTIATE_TEST_SUITE_P(, GithubActions,
                         ::testing::Values(Mode{"thread", true}, Mode{"thread", false},
                                           Mode{"process", true}, Mode{"process", false}),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                           return std::string(info.param.isolation) +
                                  (info.param.capture ? "Capture" : "NoCapture");
                         });

}  // namespace
}  // namespace zl_testing
