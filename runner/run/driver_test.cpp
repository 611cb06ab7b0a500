/*
 * Runs drive through the fixture's drive_with with a substitute outside world, then compares the
 * exit status with what landed in plain_out, terminal and err. The registry holds a passing, a
 * failing and an ignored check, so an unfiltered run ends with 101 and a run of alpha alone with
 * 0. env, terminal, err and settles carry over from one drive to the next within a test, so a test
 * replaces or clears them where earlier content would disturb a comparison. Check bodies cannot
 * reach the fixture, so they pass what they see during a run through globals.
 */
#include "runner/run/driver.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "check/capture.hpp"
#include "check/public_names.hpp"
#include "platform/fs.hpp"
#include "platform/system.hpp"
#include "runner/run/driver_test_support.hpp"
#include "runner/term/test_doubles.hpp"
#include "testing/golden_mask.hpp"
#include "testing/run_program.hpp"

namespace runner {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using driver_testing::ci_file_path;
using driver_testing::Driver;
using driver_testing::g_runs;
using driver_testing::g_seen_handler;

TEST_F(Driver, HelpPrintsAndSucceedsWithoutRunning) {
  EXPECT_EQ(drive_with({"-h"}), 0);
  EXPECT_THAT(plain_out, StartsWith("Usage: prog [OPTIONS] [FILTERS...]"));
  // The help text goes through DriverIo's out and not through the terminal writer, so the terminal
  // has to stay empty here.
  EXPECT_EQ(terminal.text(), "");
  EXPECT_EQ(err, "");
  EXPECT_EQ(g_runs.load(), 0);
}

// Parsing fails before anything is listed or run, so the message on standard error is the whole
// output and both standard output paths stay empty.
TEST_F(Driver, ARejectedCommandLineIsAnErrorLineAnd101) {
  EXPECT_EQ(drive_with({"--bogus"}), 101);
  EXPECT_EQ(err, "error: Unrecognized option: 'bogus'\n");
  EXPECT_EQ(terminal.text(), "");
  EXPECT_EQ(plain_out, "");
}

TEST_F(Driver, ListingsByFormat) {
  EXPECT_EQ(drive_with({"--list"}), 0);
  EXPECT_EQ(terminal.text(),
            "alpha_pass: test\nbeta_fail: test\ngamma_ignored: test\n\n3 tests, 0 benchmarks\n");

  // A fresh writer drops the text of the previous listing. With -q the listing ends after the
  // names, without the blank line and the count.
  terminal = BufferWriter();
  EXPECT_EQ(drive_with({"--list", "-q", "beta"}), 0);
  EXPECT_EQ(terminal.text(), "beta_fail: test\n");

  // junit lists like pretty; json lists with its own events.
  env["CHECK_PREVIEW"] = "";
  terminal = BufferWriter();
  EXPECT_EQ(drive_with({"--list", "-Z", "unstable-options", "--format", "junit", "alpha"}), 0);
  EXPECT_EQ(terminal.text(), "alpha_pass: test\n\n1 test, 0 benchmarks\n");
  terminal = BufferWriter();
  EXPECT_EQ(drive_with({"--list", "-Z", "unstable-options", "--format", "json", "alpha"}), 0);
  // The filter applies to the json events as well: alpha_pass is discovered and beta_fail is
  // absent.
  EXPECT_THAT(terminal.text(),
              AllOf(StartsWith("{ \"type\": \"suite\", \"event\": \"discovery\" }\n"),
                    HasSubstr("\"alpha_pass\""), Not(HasSubstr("beta_fail"))));
  EXPECT_EQ(g_runs.load(), 0) << "listing runs nothing";
  EXPECT_EQ(err, "");
}

TEST_F(Driver, AnEmptyListingSucceeds) {
  EXPECT_EQ(drive_with({"--list", "nothing_matches"}), 0);
  // With no names above it the count also loses its blank line: one match gives a name, an empty
  // line and the count, no match gives the count alone.
  EXPECT_EQ(terminal.text(), "0 tests, 0 benchmarks\n");
}

TEST_F(Driver, GithubCommandsGoToStandardErrorAroundTheRunsOutput) {
  // plain_run: the terminal's text of a run without GitHub, with thread ids
  // and times masked. (The first failure of a process adds a note: runs
  // after one are compared. One worker: the results in a fixed order.)
  const zl_testing::MaskOptions mask;
  // It empties env and replaces terminal and err, so a caller has to copy what it still needs from
  // them beforehand and set the GitHub variable again afterwards.
  auto plain_run = [&] {
    env.clear();
    terminal = BufferWriter();
    err.clear();
    EXPECT_EQ(drive_with({"--test-threads", "1"}), 101);
    EXPECT_EQ(err, "");
    return zl_testing::mask_varying(terminal.text(), mask);
  };
  (void)plain_run();

  // Under GitHub Actions the terminal gets exactly what it gets without;
  // standard error has the stop line, and after the run the resume line and
  // the annotation. Each switch of streams waits for the reader of the
  // stream written last: standard error's after the stop line, before any
  // output of the run; standard output's after all of it, before the resume
  // line.
  env["GITHUB_ACTIONS"] = "true";
  terminal = BufferWriter();
  settles.clear();
  EXPECT_EQ(drive_with({"--test-threads", "1"}), 101);
  // The three copies must be taken before the comparison below, because that calls plain_run,
  // which overwrites the terminal and clears err.
  const std::string github_terminal = terminal.text();
  const std::string github_err = err;
  const std::vector<Settle> github_settles = settles;
  EXPECT_EQ(zl_testing::mask_varying(github_terminal, mask), plain_run());
  EXPECT_EQ(plain_out, "");
  ASSERT_THAT(github_err, StartsWith("::stop-commands::"));
  const std::string stop = github_err.substr(0, github_err.find('\n') + 1);
  // The prefix "::stop-commands::" is 17 characters long and the line ends in one line feed, hence
  // the 18. With a 32-digit token the stop line has 17 + 32 + 1 = 50 characters, and substr(17, 50
  // - 18) yields the 32 digits.
  const std::string token = stop.substr(17, stop.size() - 18);
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The annotation has to follow the resume line: between the stop line and the line with the
  // matching token GitHub ignores workflow commands, so an earlier annotation would be lost.
  EXPECT_EQ(github_err, stop + "::" + token +
                            "::\n::error file=,line=0,col=0,title=beta_fail::beta went wrong\n");
  // A Settle holds the stream waited for and the sizes of standard error and of the terminal's
  // text at that moment. The first wait sees the 50 characters of the stop line and no terminal
  // output. The second sees the complete terminal output while standard error is still at 50, so
  // the resume line is not out yet.
  const std::vector<Settle> expected = {
      {platform::StdStream::Err, stop.size(), 0},
      {platform::StdStream::Out, stop.size(), github_terminal.size()}};
  EXPECT_EQ(github_settles, expected);

  // A new token for each run.
  env["GITHUB_ACTIONS"] = "true";
  // err is emptied so that it holds this run's stop line alone. A repeated token would show up in
  // the search below, since the token of the first run was kept.
  err.clear();
  EXPECT_EQ(drive_with({"--test-threads", "1"}), 101);
  EXPECT_THAT(err, StartsWith("::stop-commands::"));
  EXPECT_THAT(err, Not(HasSubstr(token)));

  // A listing has none of it.
  err.clear();
  // The run before this one recorded its waits, so they are dropped before the listing is expected
  // to add none.
  settles.clear();
  EXPECT_EQ(drive_with({"--list"}), 0);
  EXPECT_EQ(err, "");
  EXPECT_TRUE(settles.empty());
  // Switched off: nothing.
  env["CHECK_GITHUB_ANNOTATIONS"] = "0";
  // GITHUB_ACTIONS is still set to true at this point, so the 0 has to win over it. err and
  // settles are still empty from the listing and need no clearing.
  terminal = BufferWriter();
  EXPECT_EQ(drive_with({"--test-threads", "1"}), 101);
  EXPECT_EQ(err, "");
  EXPECT_TRUE(settles.empty());
}

// The stop line must not be written until the settings have been accepted. Written earlier, it
// would stand on standard error for a run that never reaches its checks.
TEST_F(Driver, AGithubRunThatStopsBeforeTheChecksLeavesTheStreamsAlone) {
  // A setting that stops the run before any check: the error line alone.
  env["GITHUB_ACTIONS"] = "true";
  // The trace file is placed in a directory that does not exist, so it cannot be created and the
  // run ends with an error.
  env["CHECK_TRACE_FILE"] = platform::join_path(ci_file_path("no-such-dir"), "trace.json");
  EXPECT_EQ(drive_with({}), 101);
  EXPECT_THAT(err, StartsWith("error: "));
  EXPECT_THAT(err, Not(HasSubstr("::")));
  EXPECT_TRUE(settles.empty());
  EXPECT_EQ(terminal.text(), "");
}

TEST_F(Driver, ListingWritesTheLogFile) {
  const std::string path = platform::join_path(
      platform::temp_dir(), "zl-run-driver-list-" + std::to_string(platform::process_id()));
  EXPECT_EQ(drive_with({"--list", "--logfile", path}), 0);
  // The deprecation warning goes to plain standard output, apart from the listing in the terminal
  // writer, and carries no line feed.
  EXPECT_EQ(plain_out, "warning: `--logfile` is deprecated");
  auto log = platform::read_file(path);
  ASSERT_TRUE(log.ok());
  // The log has its own format: "test alpha_pass" where the console listing says "alpha_pass:
  // test", and no count at the end.
  EXPECT_EQ(log.value(), "test alpha_pass\ntest beta_fail\ntest gamma_ignored\n");
  std::remove(path.c_str());
}

TEST_F(Driver, ALogFileThatCannotBeCreatedIsAnIoErrorInBothModes) {
  // The parent directory is missing, so opening the log file fails with NotFound. The process id
  // keeps parallel test processes from sharing the name.
  const std::string path = platform::join_path(
      platform::join_path(platform::temp_dir(),
                          "zl-run-no-such-dir-" + std::to_string(platform::process_id())),
      "log.txt");
  // Listing and running share the wording "when listing tests", so both modes are held to the same
  // expected error line.
  for (const bool list : {true, false}) {
    err.clear();
    terminal = BufferWriter();
    std::vector<std::string> args = {"--logfile", path};
    if (list) args.push_back("--list");
    EXPECT_EQ(drive_with(args), 101);
    EXPECT_THAT(err, AllOf(StartsWith("error: io error when listing tests: Os { code: "),
                           HasSubstr("kind: NotFound"), EndsWith(" }\n")));
    EXPECT_EQ(terminal.text(), "") << "nothing is reported before the log file exists";
  }
  EXPECT_EQ(g_runs.load(), 0);
}

TEST_F(Driver, APassingRunSucceeds) {
  EXPECT_EQ(drive_with({"alpha", "--test-threads", "1"}), 0);
  // The duration differs between runs, so the expected text borrows its tail from the actual
  // output: everything after the last space, for example "0.00s" and two line feeds. The text
  // before it is compared exactly, and the next check covers how the tail ends.
  EXPECT_EQ(terminal.text(),
            "\nrunning 1 test\ntest alpha_pass ... ok\n\ntest result: ok. 1 passed; 0 failed; 0 "
            "ignored; 0 measured; 2 filtered out; finished in " +
                terminal.text().substr(terminal.text().rfind(' ') + 1));
  EXPECT_THAT(terminal.text(), EndsWith("s\n\n"));
  EXPECT_EQ(err, "");
}

// A failed check is a normal outcome of the run, not an I/O error: the status is 101, but the
// details stay in the console report and standard error remains empty.
TEST_F(Driver, AFailedCheckEndsWith101AndNoErrorLine) {
  EXPECT_EQ(drive_with({"--test-threads", "1"}), 101);
  const std::string& out = terminal.text();
  EXPECT_THAT(out, HasSubstr("test beta_fail ... FAILED\n"));
  EXPECT_THAT(out, HasSubstr("test gamma_ignored ... ignored\n"));
  // The number in the parentheses is a thread id that varies, so the line is matched in two pieces
  // around it.
  EXPECT_THAT(out, HasSubstr("---- beta_fail stdout ----\n\nthread 'beta_fail' ("));
  EXPECT_THAT(out, HasSubstr(") panicked at tests/x.cpp:7:9:\nbeta went wrong\n"));
  EXPECT_THAT(
      out,
      HasSubstr("test result: FAILED. 1 passed; 1 failed; 1 ignored; 0 measured; 0 filtered out"));
  EXPECT_EQ(err, "");
  EXPECT_EQ(g_runs.load(), 2) << "the ignored check did not run";
}

// Only a failed check makes the status 101. A run whose selection is all ignored, or empty, still
// reports ok and ends with 0.
TEST_F(Driver, RunsWithOnlyIgnoredOrNoChecksSucceed) {
  EXPECT_EQ(drive_with({"gamma"}), 0);
  EXPECT_THAT(terminal.text(),
              HasSubstr("0 passed; 0 failed; 1 ignored; 0 measured; 2 filtered out"));
  terminal = BufferWriter();
  EXPECT_EQ(drive_with({"nothing_matches"}), 0);
  EXPECT_THAT(terminal.text(),
              StartsWith("\nrunning 0 tests\n\ntest result: ok. 0 passed; 0 failed; "
                         "0 ignored; 0 measured; 3 filtered out; finished in "));
  EXPECT_EQ(g_runs.load(), 0);
}

// watching_body records what had reached standard output when it ran.
BufferWriter* g_watched = nullptr;
std::string g_seen_at_start;

// Returning no message counts as a pass. The body copies the text because the terminal goes on
// changing after the check ends.
std::optional<std::string> watching_body() {
  g_seen_at_start = g_watched->text();
  return std::nullopt;
}

TEST_F(Driver, ReportTextGoesOutInOneWritePerEventAndTheNameBeforeTheCheckRuns) {
  // One entry is kept and given a new name and body, so the expected text can say exactly "running
  // 1 test".
  registry.resize(1);
  registry[0].name = "watch";
  registry[0].run = watching_body;
  g_watched = &terminal;
  g_seen_at_start.clear();
  EXPECT_EQ(drive_with({"--test-threads", "1"}), 0);
  g_watched = nullptr;
  // The name must be out before the body starts. If it were held back until the result, a check
  // that hangs or kills the process would leave no trace of which one it was.
  EXPECT_EQ(g_seen_at_start, "\nrunning 1 test\ntest watch ... ");
  EXPECT_THAT(terminal.text(),
              StartsWith("\nrunning 1 test\ntest watch ... ok\n\ntest result: ok."));
  // The start line, the name, the result and the summary.
  EXPECT_EQ(terminal.writes(), 4u);
}

TEST_F(Driver, AListingIsOneWriteUnlessALogFileFollowsItLineByLine) {
  EXPECT_EQ(drive_with({"--list"}), 0);
  EXPECT_EQ(terminal.writes(), 1u);

  // The new writer also restarts the count of writes, which stood at 1 after the first listing.
  terminal = BufferWriter();
  const std::string path = platform::join_path(
      platform::temp_dir(), "zl-run-driver-lines-" + std::to_string(platform::process_id()));
  EXPECT_EQ(drive_with({"--list", "--logfile", path}), 0);
  EXPECT_EQ(terminal.text(),
            "alpha_pass: test\nbeta_fail: test\ngamma_ignored: test\n\n3 tests, 0 benchmarks\n");
  EXPECT_EQ(terminal.writes(), 5u) << "three lines, the blank line and the count";
  std::remove(path.c_str());
}

TEST_F(Driver, AReportWriteErrorIsAnIoError) {
  // With 0 allowed writes the very first one fails, so the start line already ends the run. The
  // error then has the Kind form and not the Os form seen for a log file that cannot be opened.
  terminal.fail_after(0);
  EXPECT_EQ(drive_with({"alpha"}), 101);
  EXPECT_EQ(err, "error: io error when listing tests: Kind(BrokenPipe)\n");
}

TEST_F(Driver, TheJunitFileForCiHoldsEveryResultOfTheRun) {
  const std::string path = ci_file_path("zl-run-driver-ci");
  env["XML_OUTPUT_FILE"] = path;
  EXPECT_EQ(drive_with({"--test-threads", "1"}), 101);
  EXPECT_EQ(err, "");
  auto written = platform::read_file(path);
  ASSERT_TRUE(written.ok()) << "the file is written after a failed run too";
  const std::string& xml = written.value();
  EXPECT_THAT(xml,
              StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"prog\" "
                         "tests=\"3\" failures=\"1\" errors=\"0\" time=\""));
  EXPECT_THAT(xml, HasSubstr("<property name=\"isolation\" value=\"thread\"/>"));
  EXPECT_THAT(xml, HasSubstr("<testcase classname=\"integration\" name=\"alpha_pass\" time=\""));
  EXPECT_THAT(xml, HasSubstr("<system-out>alpha out\n</system-out>"));
  EXPECT_THAT(xml, HasSubstr("<failure message=\"beta went wrong\" type=\"assert\">"));
  EXPECT_THAT(xml, HasSubstr("name=\"gamma_ignored\""));
  EXPECT_THAT(xml, HasSubstr("<skipped/>"));
  EXPECT_THAT(xml, EndsWith("  </testsuite>\n</testsuites>\n"));
  EXPECT_THAT(terminal.text(), HasSubstr("test result: FAILED. 1 passed; 1 failed; 1 ignored"))
      << "the console report is written as without the file";
  std::remove(path.c_str());
}

TEST_F(Driver, TheJunitFileForCiIsWrittenWhenTheConsoleFails) {
  const std::string path = ci_file_path("zl-run-driver-ci-broken");
  env["XML_OUTPUT_FILE"] = path;
  // The start line and the name go out; the result line fails.
  terminal.fail_after(2);
  // The third write, "ok", fails after the JUnit report has already received the result. The
  // driver must still write that file before it returns the error, otherwise a broken console
  // would cost CI the results.
  EXPECT_EQ(drive_with({"alpha", "--test-threads", "1"}), 101);
  EXPECT_EQ(err, "error: io error when listing tests: Kind(BrokenPipe)\n");
  auto written = platform::read_file(path);
  ASSERT_TRUE(written.ok());
  EXPECT_THAT(written.value(),
              AllOf(HasSubstr(" tests=\"1\" failures=\"0\" "), HasSubstr("name=\"alpha_pass\"")));
  std::remove(path.c_str());
}

TEST_F(Driver, ColourFollowsTheModeTheTerminalAndCapture) {
  EXPECT_EQ(drive_with({"alpha", "--color", "always"}), 0);
  // The buffer writer records colour changes as readable marks in its text, so a coloured result
  // can be searched for like any other string.
  EXPECT_THAT(terminal.text(), HasSubstr("{fg 2}ok{reset}"));

  terminal = BufferWriter();
  // The flag stays true for the rest of the test, so the last drive shows that --no-capture alone
  // turns automatic colour off, even on a terminal.
  is_terminal = true;
  EXPECT_EQ(drive_with({"alpha"}), 0);
  EXPECT_THAT(terminal.text(), HasSubstr("{fg 2}ok{reset}")) << "auto on a terminal";

  terminal = BufferWriter();
  EXPECT_EQ(drive_with({"alpha", "--no-capture"}), 0);
  EXPECT_THAT(terminal.text(), Not(HasSubstr("{fg"))) << "auto without capture";
}

TEST_F(Driver, TheAbortFlushIsInstalledOnlyWhileARunWithCaptureRuns) {
  const std::terminate_handler before = std::get_terminate();
  EXPECT_EQ(drive_with({"alpha"}), 0);
  // g_seen_handler holds the terminate handler found while the check ran. Comparing it with the
  // one from before the drive tells whether a handler was installed in between.
  EXPECT_NE(g_seen_handler.load(), before) << "the check ran under the flush";
  EXPECT_EQ(std::get_terminate(), before) << "restored after the run";

  EXPECT_EQ(drive_with({"alpha", "--no-capture"}), 0);
  EXPECT_EQ(g_seen_handler.load(), before) << "nothing installed without capture";
  EXPECT_EQ(std::get_terminate(), before);
}

TEST_F(Driver, AFailureReportOnTheRunnersThreadEnds101) {
  // A shuffle seed setting that is not a number stops the program with a
  // failure report on the calling thread.
  env["CHECK_PREVIEW"] = "";
  env["CHECK_SHUFFLE_SEED"] = "x";
  const std::terminate_handler before = std::get_terminate();
  // This report goes to the process's own standard error and not to the fixture's err, so it is
  // captured there. The drive has to return 101 here and not end the test process.
  testing::internal::CaptureStderr();
  const int status = drive_with({"-Z", "unstable-options"});
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 101);
  EXPECT_THAT(report, HasSubstr("CHECK_SHUFFLE_SEED is `x`, should be a number."));
  EXPECT_EQ(g_runs.load(), 0);
  EXPECT_EQ(std::get_terminate(), before);
}

// --- Bazel's test protocol ---------------------------------------------------

TEST_F(Driver, BazelsTestFilterStandsInForAMissingCommandLineFilter) {
  struct Case {
    std::string label;
    std::string bazel_filter;
    std::vector<std::string> args;
    std::vector<std::string> ran;
    int status;
  };
  // Each case gives a label, the Bazel filter, the arguments, the checks expected in the report
  // and the status. In the last one "a" occurs in all three names and the skip removes beta_fail,
  // so no failing check is left and the status is 0.
  const std::vector<Case> cases = {
      {"alone", "beta", {}, {"beta_fail"}, 101},
      {"a command-line filter wins", "beta", {"alpha"}, {"alpha_pass"}, 0},
      {"with --exact, a part matches nothing", "bet", {"--exact"}, {}, 0},
      {"with --exact, the whole name", "beta_fail", {"--exact"}, {"beta_fail"}, 101},
      {"skips still apply", "a", {"--skip", "beta"}, {"alpha_pass", "gamma_ignored"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    env["TESTBRIDGE_TEST_ONLY"] = c.bazel_filter;
    terminal = BufferWriter();
    std::vector<std::string> args = c.args;
    // One worker is added after the case's own arguments, so the report names each check directly
    // before its result.
    args.insert(args.end(), {"--test-threads", "1"});
    EXPECT_EQ(drive_with(args), c.status);
    std::vector<std::string> ran;
    for (const char* name : {"alpha_pass", "beta_fail", "gamma_ignored"}) {
      // A check counts as selected when its report line is there. gamma_ignored is therefore in
      // the list although its body does not run.
      if (terminal.text().find("test " + std::string(name) + " ...") != std::string::npos) {
        ran.push_back(name);
      }
    }
    EXPECT_EQ(ran, c.ran) << terminal.text();
  }

  // A listing is filtered alike; an empty value is no filter.
  env["TESTBRIDGE_TEST_ONLY"] = "alpha";
  terminal = BufferWriter();
  EXPECT_EQ(drive_with({"--list"}), 0);
  EXPECT_EQ(terminal.text(), "alpha_pass: test\n\n1 test, 0 benchmarks\n");
  env["TESTBRIDGE_TEST_ONLY"] = "";
  terminal = BufferWriter();
  EXPECT_EQ(drive_with({"--list"}), 0);
  EXPECT_THAT(terminal.text(), HasSubstr("3 tests, 0 benchmarks"));
}

// The premature-exit file as a check sees it, and a body that puts a
// directory in its place.
std::string g_premature_path;
// Atomic because the body may run on another thread than the test that reads it.
std::atomic<bool> g_premature_seen{false};

std::optional<std::string> premature_observer_body() {
  g_premature_seen = platform::path_exists(g_premature_path);
  return std::nullopt;
}

// Removing a file fails on a directory, so the driver's own removal at the end of the run has to
// fail. The check itself still passes, which leaves that failure as the sole reason for a status
// of 101.
std::optional<std::string> premature_blocker_body() {
  (void)platform::remove_file(g_premature_path);
  (void)platform::create_dir_all(g_premature_path);
  return std::nullopt;
}

TEST_F(Driver, ThePrematureExitFileStandsForTheRunOnly) {
  const std::string dir = zl_testing::make_temp_dir("zl-run-driver-premature-");
  g_premature_path = platform::join_path(dir, "premature");
  env["TEST_PREMATURE_EXIT_FILE"] = g_premature_path;

  // Present while the checks run, gone after a normal end, failed or not.
  registry[0].run = premature_observer_body;
  // Cleared first, so that a true value afterwards can only come from the body of this run.
  g_premature_seen = false;
  EXPECT_EQ(drive_with({"alpha", "--test-threads", "1"}), 0);
  EXPECT_TRUE(g_premature_seen.load());
  EXPECT_FALSE(platform::path_exists(g_premature_path));
  EXPECT_EQ(err, "");
  // This run includes beta_fail. The file must go here as well: a failed check is still a normal
  // end, and a leftover file would tell Bazel that the program stopped early.
  EXPECT_EQ(drive_with({"--test-threads", "1"}), 101);
  EXPECT_FALSE(platform::path_exists(g_premature_path));
  EXPECT_EQ(err, "");

  // A listing is no test run: it leaves the file alone.
  ASSERT_TRUE(platform::write_file_nofollow(g_premature_path, "kept").ok());
  EXPECT_EQ(drive_with({"--list"}), 0);
  // The content is compared as well as the existence, so a listing that created the file anew
  // would be noticed.
  EXPECT_EQ(platform::read_file(g_premature_path).value(), "kept");
  ASSERT_TRUE(platform::remove_file(g_premature_path).ok());
}

TEST_F(Driver, APrematureExitFileThatCannotBeWrittenOrRemovedIs101) {
  const std::string dir = zl_testing::make_temp_dir("zl-run-driver-premature-");
  // The directory "none" does not exist, so the file cannot be created and the drive must stop
  // before the first check.
  const std::string missing = platform::join_path(platform::join_path(dir, "none"), "premature");
  env["TEST_PREMATURE_EXIT_FILE"] = missing;
  EXPECT_EQ(drive_with({}), 101);
  EXPECT_THAT(err, StartsWith("error: cannot create the file named by TEST_PREMATURE_EXIT_FILE (" +
                              missing + "): Os { code: "));
  EXPECT_THAT(err, EndsWith("\n"));
  EXPECT_EQ(g_runs.load(), 0);
  EXPECT_EQ(terminal.text(), "") << "nothing runs";

  // Every check passes, but the file cannot be removed at the end.
  err.clear();
  g_premature_path = platform::join_path(dir, "premature");
  env["TEST_PREMATURE_EXIT_FILE"] = g_premature_path;
  registry[0].run = premature_blocker_body;
  EXPECT_EQ(drive_with({"alpha"}), 101);
  // The report is complete and says ok, yet the status is 101: the removal comes after the report
  // and its failure overrides the result of the checks.
  EXPECT_THAT(terminal.text(), HasSubstr("test result: ok. 1 passed"));
  EXPECT_THAT(err, StartsWith("error: cannot remove the file named by TEST_PREMATURE_EXIT_FILE (" +
                              g_premature_path + "): "));
}

}  // namespace
}  // namespace runner
