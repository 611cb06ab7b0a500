// Whole-program tests of checks in processes of their own
// (CHECK_ISOLATION=process), with a check program written the way a user
// writes one (testing/trials/trial_checks.cpp): a crash, an early exit or a
// hang costs one check, never the run; what the check wrote before it ended
// is kept; the check time limit ends a hung check; the check sees the
// program's own environment; and the settings' bad values are refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/system.hpp"
#include "testing/run_program.hpp"

namespace zl_testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kTrials = "trial-checks";

// Asked at run time, so the code for both platforms compiles everywhere and a test can pick its
// expectation or skip itself.
bool on_windows() {
  return platform::path_separator() == '\\';
}

// Gives each test a fresh directory and a run() that fixes the runner's settings, so a test's
// result does not depend on what the caller's environment sets for them.
class Isolation : public ::testing::Test {
 protected:
  void SetUp() override { temp_ = make_temp_dir("zl-isolation-test-"); }
  void TearDown() override {
    // The overload that takes an error code reports a failed removal there instead of throwing, so
    // leftover files cannot fail a test that has already finished.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(temp_), ignored);
  }

  // run: the trial program with `args` and the settings in `env`, each check
  // in a process of its own unless `env` says otherwise.
  ProgramResult run(std::vector<std::string> args, EnvChanges env = {}) {
    // Settings listed with std::nullopt carry no value, which keeps a CHECK_TIMEOUT or
    // CHECK_RETRIES of the surrounding environment from changing the expected output.
    // TRIAL_COUNTER_DIR is the fixture's own directory: files left there by one test cannot reach
    // another, but several run() calls within one test share them.
    EnvChanges all = {{"CHECK_ISOLATION", "process"},  {"CHECK_TIMEOUT", std::nullopt},
                      {"CHECK_RETRIES", std::nullopt}, {"CHECK_BACKTRACE", std::nullopt},
                      {"CHECK_PREVIEW", "1"},          {"XML_OUTPUT_FILE", std::nullopt},
                      {"TRIAL_COUNTER_DIR", temp_},    crashes_to_the_program()};
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) all.emplace_back(name, temp_);
    // The caller's entries must come last. A name can then stand twice, as with
    // CHECK_ISOLATION=process followed by thread, and the tests depend on the later entry taking
    // effect.
    all.insert(all.end(), env.begin(), env.end());
    return run_program(build_path(kTrials), std::move(args), all);
  }

  std::string temp_;
};

// One check that ends its process early. Both platforms' end lines are filled in for each case,
// and the test picks one with on_windows().
struct CrashCase {
  const char* check;
  const char* printed;      // the line the check printed before it ended
  std::string posix_end;    // the end line on Linux
  std::string windows_end;  // the end line on Windows
};

TEST_F(Isolation, ACrashOrAnEarlyExitFailsOnlyThatCheck) {
  // Shared by e_exits on both platforms and by d_aborts on Windows, where the C runtime's abort()
  // ends the process with status 3 instead of a signal.
  const std::string exited = "the check's process exited with status 3 before the check finished";
  const CrashCase cases[] = {
      {"c_crashes", "c_crashes wrote this before it crashed",
       "the check's process ended by signal 11 (SIGSEGV)",
       "the check's process ended with exception 0xC0000005 (EXCEPTION_ACCESS_VIOLATION)"},
      {"d_aborts", "d_aborts wrote this", "the check's process ended by signal 6 (SIGABRT)",
       exited},
      {"e_exits", "e_exits wrote this", exited, exited},
      {"g_overflows", "g_overflows wrote this", "the check's process ended by signal 11 (SIGSEGV)",
       "the check's process ended with exception 0xC00000FD (EXCEPTION_STACK_OVERFLOW)"},
  };
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.check);
    // Two companions run beside the crashing check, one that passes and one that fails in the
    // ordinary way. The summary must therefore read 1 passed and 2 failed; lower numbers would
    // mean that the crash took other checks with it.
    const ProgramResult result =
        run({"--exact", c.check, "a_passes", "f_throws", "--test-threads", "1"});
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(101));
    const std::string& end = on_windows() ? c.windows_end : c.posix_end;
    EXPECT_THAT(result.stdout_bytes, HasSubstr("test " + std::string(c.check) + " ... FAILED\n"));
    // Matched as one piece, so the order counts: the check's own output first, then directly the
    // line that says how the process ended, then a blank line.
    EXPECT_THAT(result.stdout_bytes, HasSubstr("---- " + std::string(c.check) + " stdout ----\n" +
                                               c.printed + "\n" + end + "\n\n"));
    // The checks after it ran and reported; the summary is there.
    EXPECT_THAT(result.stdout_bytes, HasSubstr("test f_throws ... FAILED\n"));
    EXPECT_THAT(result.stdout_bytes,
                HasSubstr("\ntest result: FAILED. 1 passed; 2 failed; 0 ignored; 0 measured; "));
  }
}

TEST_F(Isolation, EveryCheckReportsOnceInAParallelRunWithTheJUnitFileWritten) {
  const std::string xml = platform::join_path(temp_, "all.xml");
  // No check is named, so the whole trial program runs. The time limit is needed here because
  // h_hangs would otherwise hold up the run, and without CHECK_RETRIES the flaky checks i_flaky
  // and l_flaky_crash count as failed.
  const ProgramResult result =
      run({"-Z", "unstable-options", "--format", "json", "--test-threads", "4"},
          {{"CHECK_TIMEOUT", "3"}, {"XML_OUTPUT_FILE", xml}});
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(101));
  std::map<std::string, std::string> events;
  nlohmann::json suite;
  std::size_t start = 0;
  // Takes the output line by line; `end` is the line feed and the next line starts one past it.
  // Text after the last line feed is not looked at.
  for (std::size_t end; (end = result.stdout_bytes.find('\n', start)) != std::string::npos;
       start = end + 1) {
    // With exceptions turned off, a line that is not JSON gives a discarded value, so the
    // assertion below reports it.
    const nlohmann::json event =
        nlohmann::json::parse(result.stdout_bytes.substr(start, end - start), nullptr, false);
    ASSERT_FALSE(event.is_discarded());
    if (event["type"] == "suite" && event["event"] != "started") suite = event;
    if (event["type"] == "test" && event["event"] != "started") {
      // Must come before the assignment, which would silently overwrite the first result of a
      // check reported twice.
      EXPECT_EQ(events.count(event["name"]), 0u) << event["name"];
      events[event["name"]] = event["event"];
    }
  }
  const std::map<std::string, std::string> expected = {
      {"a_passes", "ok"},
      {"b_fails", "failed"},
      {"c_crashes", "failed"},
      {"d_aborts", "failed"},
      {"e_exits", "failed"},
      {"f_throws", "failed"},
      {"g_overflows", "failed"},
      {"h_hangs", "failed"},
      {"i_flaky", "failed"},
      {"j_expected_failure", "ok"},
      {"k_ignored", "ignored"},
      {"l_flaky_crash", "failed"},
      {"m_environment", "ok"},
      {"m_fails_counting", "failed"},
      {"n_expected_failure_passes", "failed"},
      {"o_prints_markup", "failed"},
      {"p_prints_commands", "failed"},
  };
  EXPECT_EQ(events, expected);
  // The totals agree with the map above: 3 ok, 13 failed and 1 ignored make the 17 tests of the
  // JUnit file, so the ignored check is counted there too. Adding a trial check means changing the
  // map, these totals and that number together.
  EXPECT_EQ(suite["passed"], 3);
  EXPECT_EQ(suite["failed"], 13);
  EXPECT_EQ(suite["ignored"], 1);
  auto written = platform::read_file(xml);
  ASSERT_TRUE(written.ok()) << "the JUnit file was not written";
  EXPECT_THAT(written.value(), HasSubstr("tests=\"17\""));
  EXPECT_THAT(written.value(), HasSubstr("name=\"c_crashes\""));
  EXPECT_THAT(written.value(), HasSubstr("name=\"h_hangs\""));
}

TEST_F(Isolation, TheTimeLimitEndsAHungCheck) {
  const ProgramResult pretty =
      run({"--exact", "h_hangs", "a_passes", "--test-threads", "2"}, {{"CHECK_TIMEOUT", "1"}});
  ASSERT_EQ(pretty.error, "");
  EXPECT_EQ(pretty.exit_code, std::optional<std::int32_t>(101));
  EXPECT_THAT(pretty.stdout_bytes, HasSubstr("test h_hangs ... FAILED (time limit exceeded)\n"));
  // A stopped check is listed under a failure heading of its own, and what it printed before the
  // stop is kept ahead of the line that names the limit.
  EXPECT_THAT(pretty.stdout_bytes,
              HasSubstr("failures (time limit exceeded):\n\n---- h_hangs stdout ----\nh_hangs "
                        "wrote this\nthe check was stopped after 1 second (CHECK_TIMEOUT)\n"));
  EXPECT_THAT(pretty.stdout_bytes, HasSubstr("test result: FAILED. 1 passed; 1 failed;"));

  const ProgramResult json =
      run({"-Z", "unstable-options", "--format", "json", "--exact", "h_hangs"},
          {{"CHECK_TIMEOUT", "1"}});
  // The doubled backslashes stand for the two characters \n inside the JSON string; a real line
  // feed would split the event over two lines.
  EXPECT_THAT(json.stdout_bytes,
              HasSubstr("{ \"type\": \"test\", \"name\": \"h_hangs\", \"event\": \"failed\", "
                        "\"stdout\": \"h_hangs wrote this\\nthe check was stopped after 1 second "
                        "(CHECK_TIMEOUT)\\n\", \"reason\": \"time limit exceeded\" }"));
}

TEST_F(Isolation, OutputWithoutCaptureReachesTheProgramsOutputBeforeACrash) {
  const ProgramResult result = run({"--exact", "c_crashes", "--nocapture"});
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(101));
  // (Windows' C runtime writes the line feed of a text stream as CR LF.)
  EXPECT_THAT(result.stdout_bytes, HasSubstr("c_crashes wrote this before it crashed"));
  // The section starts directly with the end line, because the check's own text has already gone
  // to the program's output. Only the opening words are compared, as the rest differs between
  // platforms.
  EXPECT_THAT(result.stdout_bytes, HasSubstr("---- c_crashes stdout ----\nthe check's process "));
}

TEST_F(Isolation, TheCheckSeesTheProgramsEnvironment) {
  // Both modes must give the same output, so moving a check into its own process does not change
  // the environment it sees.
  for (const char* isolation : {"thread", "process"}) {
    SCOPED_TRACE(isolation);
    // The check passes, so its output has to be asked for with --show-output before it can be
    // compared.
    const ProgramResult result = run({"--exact", "m_environment", "--show-output"},
                                     {{"CHECK_ISOLATION", isolation}, {"TRIAL_MARK", "mark 1"}});
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(0));
    EXPECT_THAT(result.stdout_bytes, HasSubstr("---- m_environment stdout ----\nTRIAL_MARK=mark "
                                               "1\nrunner variable unseen\n"));
  }
}

TEST_F(Isolation, ABacktraceFollowsTheEndLineWhenAskedFor) {
  if (on_windows()) GTEST_SKIP() << "the crash backtrace is a POSIX signal handler's";
  const ProgramResult result = run({"--exact", "c_crashes"}, {{"CHECK_BACKTRACE", "1"}});
  ASSERT_EQ(result.error, "");
  // Stops at the heading, since the frames below it depend on the build and the machine.
  EXPECT_THAT(result.stdout_bytes,
              HasSubstr("the check's process ended by signal 11 (SIGSEGV)\nstack backtrace:\n"));
}

TEST_F(Isolation, BadSettingsAreRefusedBeforeAnyCheckRuns) {
  // In the third case each value is valid by itself and only the pair is refused; it has to
  // override the process mode that run() sets.
  const std::pair<EnvChanges, std::string> cases[] = {
      {{{"CHECK_ISOLATION", "fork"}},
       "error: CHECK_ISOLATION is `fork`, should be `thread` or `process`\n"},
      {{{"CHECK_TIMEOUT", "0"}},
       "error: CHECK_TIMEOUT is `0`, should be a positive whole number of seconds\n"},
      {{{"CHECK_ISOLATION", "thread"}, {"CHECK_TIMEOUT", "10"}},
       "error: CHECK_TIMEOUT needs CHECK_ISOLATION=process: a check that runs on a thread cannot "
       "be stopped safely\n"},
  };
  for (const auto& [env, line] : cases) {
    const ProgramResult result = run({"--exact", "a_passes"}, env);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(101));
    // Empty output shows that no check was started or even announced, and the whole of stderr is
    // compared, so an additional message would fail the test too.
    EXPECT_EQ(result.stdout_bytes, "");
    EXPECT_EQ(result.stderr_bytes, line);
  }
}

}  // namespace
}  // namespace zl_testing

namespace zl_testing {
namespace {

// A crash is a failure like any other: with retries a check that crashes on
// its first try and passes on its second is a flaky pass.
TEST_F(Isolation, ACrashedTryIsRetried) {
  // One retry means two tries at most, hence "try 2 of 2". The same check counts as failed in the
  // parallel run above, where no retries are set.
  const ProgramResult result =
      run({"--exact", "l_flaky_crash", "--test-threads", "1"}, {{"CHECK_RETRIES", "1"}});
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(0)) << result.stdout_bytes;
  EXPECT_THAT(result.stdout_bytes,
              HasSubstr("test l_flaky_crash ... ok (flaky: passed on try 2 of 2)\n"));
  EXPECT_THAT(result.stdout_bytes, HasSubstr("\nflaky:\n    l_flaky_crash (try 2)\n"));
}

// A check stopped by the time limit on every try fails once, after all.
TEST_F(Isolation, AStoppedCheckIsRetriedUntilItsTriesRunOut) {
  // The limit applies to each try, so this test takes at least about two seconds: two tries of one
  // second each.
  const ProgramResult result = run({"--exact", "h_hangs", "--test-threads", "1"},
                                   {{"CHECK_RETRIES", "1"}, {"CHECK_TIMEOUT", "1"}});
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(101));
  EXPECT_THAT(result.stdout_bytes,
              HasSubstr("test h_hangs ... FAILED (time limit exceeded) (2 tries)\n"));
}

}  // namespace
}  // namespace zl_testing
