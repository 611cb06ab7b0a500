/*
 * Feeds run and listing events to PrettyReport and compares the text it writes, mostly character
 * for character, with colours showing up as marks such as {fg 1} and {reset}. Whole runs go
 * through a Driver, whose state supplies the counts and sections written at the finish; tests of a
 * single line call the report's handlers directly with a state of their own. Where a test needs
 * several outputs, each report gets a fresh BufferWriter, since text piles up in a writer.
 */
#include "runner/report/pretty.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "runner/report/test_support.hpp"
#include "runner/term/test_doubles.hpp"

namespace runner {
namespace {

using namespace std::chrono_literals;
using namespace test_support;

// Adds nothing to its base and only gives the tests a suite name. GoogleTest builds a new fixture
// for each test, so no text is carried over in the writer from one test to the next.
struct PrettyFixture : ThreeLintChecks {};

// The checks start as clean, findings, json but finish as clean, json, findings. The expected
// lines follow the order of the results, because in this mode a line is written whole when its
// result arrives.
TEST_F(PrettyFixture, ThreeChecksOneFailingLastMultiThreaded) {
  PrettyReport report(
      out, {.color = false, .time_limits = std::nullopt, .name_width = 0, .multi_threaded = true});
  Driver run(report);
  run.start(3);
  run.check_start(clean);
  run.check_start(findings);
  run.check_start(json);
  EXPECT_EQ(out.text(), "\nrunning 3 tests\n");  // no prefix before results in this mode
  run.result(clean, CheckOutcome::passed());
  run.result(json, CheckOutcome::passed());
  run.result(findings, CheckOutcome::failed(), std::string(kFailureReport));
  EXPECT_FALSE(run.finish());
  EXPECT_EQ(out.text(),
            "\nrunning 3 tests\n"
            "test lint_clean_manifest_exits_zero_and_emits_prompt ... ok\n"
            "test lint_json_output_carries_findings_and_agent_prompt ... ok\n"
            "test lint_emits_deterministic_findings_and_exits_nonzero ... FAILED\n" +
                kFailedTail);
  // Every piece is flushed as soon as it is written.
  EXPECT_EQ(out.flushes(), out.writes());
}

// The prefix is written at the start without a newline, so the name is visible while the check
// runs. The result must then add only "ok" and the newline; a second prefix would show up in the
// final comparison.
TEST_F(PrettyFixture, SingleThreadedWritesThePrefixBeforeTheCheckRuns) {
  PrettyReport report(
      out, {.color = false, .time_limits = std::nullopt, .name_width = 0, .multi_threaded = false});
  Driver run(report);
  run.start(1);
  run.check_start(clean);
  EXPECT_EQ(out.text(),
            "\nrunning 1 test\ntest lint_clean_manifest_exits_zero_and_emits_prompt ... ");
  run.result(clean, CheckOutcome::passed());
  EXPECT_TRUE(run.finish(30ms));
  EXPECT_EQ(out.text(),
            "\nrunning 1 test\n"
            "test lint_clean_manifest_exits_zero_and_emits_prompt ... ok\n"
            "\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
            "finished in 0.03s\n\n");
}

// Covers a run where everything passes and a run with no checks at all; both count as successful.
TEST_F(PrettyFixture, AllPassAndNothingSelected) {
  {
    PrettyReport report(
        out,
        {.color = false, .time_limits = std::nullopt, .name_width = 0, .multi_threaded = true});
    Driver run(report);
    run.start(3);
    // Each check passes with captured output, yet "noise" must not appear in the expected text,
    // since show_output is left off.
    for (const auto* c : {&clean, &json, &findings})
      run.result(*c, CheckOutcome::passed(), "noise\n");
    // The summary gives seconds with two decimals, so 1234 ms reads 1.23s.
    EXPECT_TRUE(run.finish(1234ms));
    EXPECT_EQ(out.text(),
              "\nrunning 3 tests\n"
              "test lint_clean_manifest_exits_zero_and_emits_prompt ... ok\n"
              "test lint_json_output_carries_findings_and_agent_prompt ... ok\n"
              "test lint_emits_deterministic_findings_and_exits_nonzero ... ok\n"
              "\ntest result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
              "finished in 1.23s\n\n");
  }
  // The writer of the first run already holds text, so the second run needs its own for a full
  // comparison.
  BufferWriter empty_out;
  PrettyReport report(
      empty_out,
      {.color = false, .time_limits = std::nullopt, .name_width = 0, .multi_threaded = true});
  Driver run(report);
  // The count is set by hand because no event reports filtered checks; the summary takes it from
  // the state at the finish.
  run.state.filtered_out = 3;
  run.start(0);
  // With no failure counted, an empty run is a success, and 1 ms is shown as 0.00s.
  EXPECT_TRUE(run.finish(1ms));
  EXPECT_EQ(empty_out.text(),
            "\nrunning 0 tests\n"
            "\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 3 filtered out; "
            "finished in 0.00s\n\n");
}

// Calls two handlers without a Driver, as neither line depends on a run state. The seed belongs to
// the header line, and the notice is a full line with its own newline, because no prefix is left
// open when several threads run.
TEST_F(PrettyFixture, ShuffleSeedAndLongRunningLine) {
  PrettyReport report(
      out, {.color = false, .time_limits = std::nullopt, .name_width = 0, .multi_threaded = true});
  ASSERT_TRUE(report.on_run_start(2, 12345678901234ull).ok());
  ASSERT_TRUE(report.on_check_timeout(clean).ok());
  EXPECT_EQ(out.text(),
            "\nrunning 2 tests (shuffle seed: 12345678901234)\n"
            "test lint_clean_manifest_exits_zero_and_emits_prompt has been running for over 60 "
            "seconds\n");
}

// Checks the outcome word of every kind with and without colour. The colour covers the word, plus
// the ignore message where there is one, while the samples of a benchmark stay outside it.
TEST_F(PrettyFixture, OutcomeWordsAndColours) {
  const auto ignored = make_ignored("skipped_check");
  const auto ignored_why = make_ignored("slow_check", "needs the network");
  auto panics = make_check("panics");
  // Expecting a failure puts " - should panic" after the name of this check. The ignored check
  // below also expects one, but its line must not carry the note.
  panics.expected_failure.mode = check::ExpectedFailure::Mode::YesWithMessage;
  auto ignored_panics = make_ignored("ignored_panics");
  ignored_panics.expected_failure.mode = check::ExpectedFailure::Mode::Yes;
  const auto bench = make_bench("b1");

  struct Case {
    const check::CheckDescriptor* check;
    CheckOutcome outcome;
    const char* plain;
    const char* colored;
  };
  // The message "m" of the third row must not reach the line: failed_with looks the same here as a
  // plain failure, and its text belongs in the failures section.
  const Case cases[] = {
      {&clean, CheckOutcome::passed(),
       "test lint_clean_manifest_exits_zero_and_emits_prompt ... ok\n",
       "test lint_clean_manifest_exits_zero_and_emits_prompt ... {fg 2}ok{reset}\n"},
      {&clean, CheckOutcome::failed(),
       "test lint_clean_manifest_exits_zero_and_emits_prompt ... FAILED\n",
       "test lint_clean_manifest_exits_zero_and_emits_prompt ... {fg 1}FAILED{reset}\n"},
      {&clean, CheckOutcome::failed_with("m"),
       "test lint_clean_manifest_exits_zero_and_emits_prompt ... FAILED\n",
       "test lint_clean_manifest_exits_zero_and_emits_prompt ... {fg 1}FAILED{reset}\n"},
      {&clean, CheckOutcome::time_limit_exceeded(),
       "test lint_clean_manifest_exits_zero_and_emits_prompt ... FAILED (time limit exceeded)\n",
       "test lint_clean_manifest_exits_zero_and_emits_prompt ... {fg 1}FAILED (time limit "
       "exceeded){reset}\n"},
      {&ignored, CheckOutcome::ignored(), "test skipped_check ... ignored\n",
       "test skipped_check ... {fg 3}ignored{reset}\n"},
      {&ignored_why, CheckOutcome::ignored(), "test slow_check ... ignored, needs the network\n",
       "test slow_check ... {fg 3}ignored, needs the network{reset}\n"},
      {&panics, CheckOutcome::passed(), "test panics - should panic ... ok\n",
       "test panics - should panic ... {fg 2}ok{reset}\n"},
      {&ignored_panics, CheckOutcome::ignored(), "test ignored_panics ... ignored\n",
       "test ignored_panics ... {fg 3}ignored{reset}\n"},
      {&bench, CheckOutcome::measured({0, 99, 3, 0}),
       "test b1     ... bench: median 99 ns/iter, spread 3 ns\n",
       "test b1     ... {fg 6}bench{reset}: median 99 ns/iter, spread 3 ns\n"},
  };
  for (const Case& c : cases) {
    for (const bool color : {false, true}) {
      BufferWriter line_out;
      // A width of 6 shows the padding: "b1" is filled up with four spaces, and the usual space
      // before the dots makes five. Names of six or more characters are neither padded nor cut.
      PrettyReport report(
          line_out,
          {.color = color, .time_limits = std::nullopt, .name_width = 6, .multi_threaded = true});
      RunState state;
      ASSERT_TRUE(
          report.on_check_result(result_of(*c.check, c.outcome, std::nullopt, ""), state).ok());
      EXPECT_EQ(line_out.text(), color ? c.colored : c.plain);
    }
  }
}

// Pins the order and colour of what follows the outcome word: first the tries note, then the time.
// The note stands after {reset}, so it is never coloured.
TEST_F(PrettyFixture, ACheckTriedMoreThanOnceSaysSoAfterItsOutcomeWord) {
  struct Case {
    CheckOutcome outcome;
    std::uint32_t tries;
    std::uint32_t max_tries;
    std::optional<Duration> exec_time;
    const char* plain;
    const char* colored;
  };
  // A late pass names both its try and the limit, as in "try 2 of 3", while a failure names only
  // how many tries it took. The rows with 101 cover a count of more than two digits.
  const Case cases[] = {
      {CheckOutcome::passed(), 2, 3, std::nullopt, "ok (flaky: passed on try 2 of 3)\n",
       "{fg 2}ok{reset} (flaky: passed on try 2 of 3)\n"},
      {CheckOutcome::passed(), 101, 101, std::nullopt, "ok (flaky: passed on try 101 of 101)\n",
       "{fg 2}ok{reset} (flaky: passed on try 101 of 101)\n"},
      {CheckOutcome::passed(), 2, 2, 4ms, "ok (flaky: passed on try 2 of 2) <0.004s>\n",
       "{fg 2}ok{reset} (flaky: passed on try 2 of 2) <0.004s>\n"},
      {CheckOutcome::failed(), 3, 3, std::nullopt, "FAILED (3 tries)\n",
       "{fg 1}FAILED{reset} (3 tries)\n"},
      {CheckOutcome::failed_with("m"), 2, 2, std::nullopt, "FAILED (2 tries)\n",
       "{fg 1}FAILED{reset} (2 tries)\n"},
      {CheckOutcome::time_limit_exceeded(), 3, 3, 4ms,
       "FAILED (time limit exceeded) (3 tries) <0.004s>\n",
       "{fg 1}FAILED (time limit exceeded){reset} (3 tries) <0.004s>\n"},
      // One try: the line of a run without retries, whatever the setting.
      {CheckOutcome::passed(), 1, 3, std::nullopt, "ok\n", "{fg 2}ok{reset}\n"},
      {CheckOutcome::failed(), 1, 3, std::nullopt, "FAILED\n", "{fg 1}FAILED{reset}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    for (const bool color : {false, true}) {
      BufferWriter line_out;
      PrettyReport report(
          line_out, {.color = color,
                     .time_limits = c.exec_time ? std::optional(TimeLimitOptions{}) : std::nullopt,
                     .name_width = 0,
                     .multi_threaded = true,
                     .max_tries = c.max_tries});
      CompletedCheck completed = tried(clean, c.outcome, c.tries);
      completed.exec_time = c.exec_time;
      ASSERT_TRUE(report.on_check_result(completed, RunState{}).ok());
      EXPECT_EQ(line_out.text(),
                "test " + std::string(kClean) + " ... " + std::string(color ? c.colored : c.plain));
    }
  }
}

// Follows four checks through a run with up to four tries. zeta and alpha pass late and count as
// flaky, steady passes at once and is not listed, and broken fails its last try and belongs to the
// failures alone. The flaky names are sorted, so alpha comes before zeta although zeta finished
// first.
TEST_F(PrettyFixture, FlakySectionListsTheChecksThatPassedOnALaterTryBeforeTheSummary) {
  PrettyReport report(out, {.color = false,
                            .time_limits = std::nullopt,
                            .name_width = 0,
                            .multi_threaded = false,
                            .max_tries = 4});
  Driver run(report);
  const auto zeta = make_check("zeta");
  const auto alpha = make_check("alpha");
  const auto steady = make_check("steady");
  const auto broken = make_check("broken");
  run.start(4);
  for (const auto& [check, completed] :
       {std::pair{&zeta, tried(zeta, CheckOutcome::passed(), 3, "zeta's last try\n")},
        std::pair{&steady, tried(steady, CheckOutcome::passed(), 1)},
        std::pair{&broken, tried(broken, CheckOutcome::failed(), 4, "broken's last try\n")},
        std::pair{&alpha, tried(alpha, CheckOutcome::passed(), 2)}}) {
    // With one thread each start must come directly before its own result, because the start
    // leaves a line open that the result completes.
    run.check_start(*check);
    run.result(completed);
  }
  // The run fails because of broken alone. The late passes are part of the "3 passed" in the
  // summary.
  EXPECT_FALSE(run.finish());
  // The failure shows its last try's output alone; the flaky section follows
  // the failures and stands before the summary, whose form is unchanged.
  EXPECT_EQ(out.text(),
            "\nrunning 4 tests\n"
            "test zeta ... ok (flaky: passed on try 3 of 4)\n"
            "test steady ... ok\n"
            "test broken ... FAILED (4 tries)\n"
            "test alpha ... ok (flaky: passed on try 2 of 4)\n"
            "\nfailures:\n"
            "\n---- broken stdout ----\nbroken's last try\n\n"
            "\nfailures:\n"
            "    broken\n"
            "\nflaky:\n"
            "    alpha (try 2)\n"
            "    zeta (try 3)\n"
            "\ntest result: FAILED. 3 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; "
            "finished in 0.84s\n\n");
  // The prefix has no newline of its own, so without a flush after each write it could stay in a
  // buffer while the check runs.
  EXPECT_EQ(out.flushes(), out.writes());

  // With --show-output the flaky checks are successes as well, with their
  // last try's output.
  BufferWriter shown;
  PrettyReport shown_report(shown, {.color = false,
                                    .time_limits = std::nullopt,
                                    .name_width = 0,
                                    .multi_threaded = true,
                                    .max_tries = 4});
  Driver shown_run(shown_report);
  // The setting sits in the run state, not in the console options, so it must be in place before
  // the results and the finish use it.
  shown_run.state.show_output = true;
  shown_run.start(1);
  shown_run.result(tried(zeta, CheckOutcome::passed(), 3, "zeta's last try\n"));
  EXPECT_TRUE(shown_run.finish());
  EXPECT_EQ(shown.text(),
            "\nrunning 1 test\n"
            "test zeta ... ok (flaky: passed on try 3 of 4)\n"
            "\nsuccesses:\n"
            "\n---- zeta stdout ----\nzeta's last try\n\n"
            "\nsuccesses:\n"
            "    zeta\n"
            "\nflaky:\n"
            "    zeta (try 3)\n"
            "\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
            "finished in 0.84s\n\n");
}

// Both thresholds are inclusive and depend on the kind of the check. Only the unit limits are set
// here; the other rows rely on the default limits, such as 500 ms and 1 s for integration checks.
TEST_F(PrettyFixture, TimeSuffixColourFollowsTheKindThresholds) {
  TimeLimitOptions limits;
  limits.unit = {10ms, 20ms};
  const auto unit = make_check("u", check::CheckKind::Unit);
  const auto integration = make_check("i", check::CheckKind::Integration);
  const auto doc = make_check("d", check::CheckKind::DocExample);
  const auto unknown = make_check("x", check::CheckKind::Unknown);
  struct Case {
    const check::CheckDescriptor* check;
    Duration time;
    const char* suffix;  // colored form
  };
  // The first row shows that the exact time is compared and not the printed one: 9999 us reads as
  // 0.010s but is under 10 ms, so it has no colour. The pairs 499/500 ms and 999/1000 ms pin both
  // edges for integration checks.
  const Case cases[] = {
      {&unit, 9999us, " <0.010s>"},
      {&unit, 10ms, "{fg 3} <0.010s>{reset}"},
      {&unit, 20ms, "{fg 1} <0.020s>{reset}"},
      {&integration, 499ms, " <0.499s>"},
      {&integration, 500ms, "{fg 3} <0.500s>{reset}"},
      {&integration, 999ms, "{fg 3} <0.999s>{reset}"},
      {&integration, 1000ms, "{fg 1} <1.000s>{reset}"},
      {&doc, 500ms, "{fg 3} <0.500s>{reset}"},
      {&doc, 5s, "{fg 1} <5.000s>{reset}"},
      {&unknown, 59s, " <59.000s>"},
      {&unknown, 60s, "{fg 3} <60.000s>{reset}"},
      {&unknown, 120s, "{fg 1} <120.000s>{reset}"},
  };
  for (const Case& c : cases) {
    BufferWriter colored;
    PrettyReport report(
        colored, {.color = true, .time_limits = limits, .name_width = 0, .multi_threaded = true});
    RunState state;
    ASSERT_TRUE(
        report.on_check_result(result_of(*c.check, CheckOutcome::passed(), c.time, ""), state)
            .ok());
    // The time has its own colour, apart from the green of the word, and its leading space lies
    // inside that colour.
    const std::string prefix = "test " + std::string(c.check->name) + " ... {fg 2}ok{reset}";
    EXPECT_EQ(colored.text(), prefix + c.suffix + "\n");

    BufferWriter plain;
    PrettyReport plain_report(
        plain, {.color = false, .time_limits = limits, .name_width = 0, .multi_threaded = true});
    ASSERT_TRUE(
        plain_report.on_check_result(result_of(*c.check, CheckOutcome::passed(), c.time, ""), state)
            .ok());
    // A brace would be a colour mark, so its absence shows that thresholds have no effect without
    // colour. The next check makes sure that the time itself is still written.
    EXPECT_EQ(plain.text().find('{'), std::string::npos) << plain.text();
    EXPECT_NE(plain.text().find(" <"), std::string::npos);
  }

  // Without time options no time is written, even when one is passed.
  BufferWriter untimed;
  PrettyReport report(
      untimed,
      {.color = false, .time_limits = std::nullopt, .name_width = 0, .multi_threaded = true});
  ASSERT_TRUE(
      report.on_check_result(result_of(integration, CheckOutcome::passed(), 4ms, ""), RunState{})
          .ok());
  EXPECT_EQ(untimed.text(), "test i ... ok\n");
}

// Output blocks keep the order of the results, zeta before alpha, while the name list below them
// is sorted: alpha, quiet, zeta. A check over its time limit goes to a section of its own and not
// into the first list.
TEST_F(PrettyFixture, FailureSectionsKeepOutputOrderAndSortNames) {
  PrettyReport report(out, {.color = false,
                            .time_limits = TimeLimitOptions{true},
                            .name_width = 0,
                            .multi_threaded = true});
  Driver run(report);
  const auto zeta = make_check("zeta");
  const auto alpha = make_check("alpha");
  const auto quiet = make_check("quiet");
  const auto slow = make_check("slow");
  run.start(4);
  // The byte FF is not valid UTF-8 and must come out as the replacement character, the three bytes
  // EF BF BD.
  run.result(zeta, CheckOutcome::failed(), "zeta says \xFF\n", 4ms);
  // There is no output here, but the failure message alone is enough for a block, written as a
  // "note:" line. The next check has neither and appears only in the name list.
  run.result(alpha, CheckOutcome::failed_with("test did not panic as expected"), "", 5ms);
  run.result(quiet, CheckOutcome::failed(), "", 6ms);
  // The outcome is handed in ready-made; the report does not work it out from the 1500 ms.
  run.result(slow, CheckOutcome::time_limit_exceeded(), "slow output\n", 1500ms);
  // The four failures in the summary are the three plain ones plus the one over its time limit.
  EXPECT_FALSE(run.finish(2s));
  EXPECT_EQ(out.text(),
            "\nrunning 4 tests\n"
            "test zeta ... FAILED <0.004s>\n"
            "test alpha ... FAILED <0.005s>\n"
            "test quiet ... FAILED <0.006s>\n"
            "test slow ... FAILED (time limit exceeded) <1.500s>\n"
            "\nfailures:\n"
            "\n---- zeta stdout ----\nzeta says \xEF\xBF\xBD\n\n"
            "---- alpha stdout ----\nnote: test did not panic as expected\n"
            "\nfailures:\n"
            "    alpha\n"
            "    quiet\n"
            "    zeta\n"
            "\nfailures (time limit exceeded):\n"
            "\n---- slow stdout ----\nslow output\n\n"
            "\nfailures (time limit exceeded):\n"
            "    slow\n"
            "\ntest result: FAILED. 0 passed; 4 failed; 0 ignored; 0 measured; 0 filtered out; "
            "finished in 2.00s\n\n");
}

// A failure with neither output nor message still opens the section, so the two "failures:"
// headings follow each other with no block between them.
TEST_F(PrettyFixture, FailureWithoutOutputHasNoBlock) {
  PrettyReport report(
      out, {.color = false, .time_limits = std::nullopt, .name_width = 0, .multi_threaded = true});
  Driver run(report);
  run.start(1);
  run.result(clean, CheckOutcome::failed());
  run.finish();
  EXPECT_NE(out.text().find("FAILED\n\nfailures:\n\nfailures:\n    " + std::string(kClean) + "\n"),
            std::string::npos)
      << out.text();
}

// With show_output on, passed checks get a section like that of the failures. clean has no output
// and so no block, but it is named, and it sorts before json although it finished later.
TEST_F(PrettyFixture, ShowOutputAddsTheSuccessesSection) {
  {
    PrettyReport report(
        out,
        {.color = false, .time_limits = std::nullopt, .name_width = 0, .multi_threaded = true});
    Driver run(report);
    run.state.show_output = true;
    run.start(2);
    run.result(json, CheckOutcome::passed(), "json out\n");
    run.result(clean, CheckOutcome::passed(), "");
    EXPECT_TRUE(run.finish());
    EXPECT_NE(out.text().find("ok\n"
                              "\nsuccesses:\n"
                              "\n---- " +
                              std::string(kJson) +
                              " stdout ----\njson out\n\n"
                              "\nsuccesses:\n"
                              "    " +
                              std::string(kClean) +
                              "\n"
                              "    " +
                              std::string(kJson) +
                              "\n"
                              "\ntest result: ok."),
              std::string::npos)
        << out.text();
  }
  // The section depends on the setting and not on there being a pass, so a run without passes
  // still shows both headings with nothing under them, ahead of the failures.
  BufferWriter none_passed;
  PrettyReport report(
      none_passed,
      {.color = false, .time_limits = std::nullopt, .name_width = 0, .multi_threaded = true});
  Driver run(report);
  run.state.show_output = true;
  run.start(1);
  run.result(clean, CheckOutcome::failed(), "");
  run.finish();
  EXPECT_NE(none_passed.text().find("FAILED\n\nsuccesses:\n\nsuccesses:\n\nfailures:\n"),
            std::string::npos)
      << none_passed.text();
}

// Only the word "ok" is coloured, not the full stop or the counts. A run without checks is enough
// to show it.
TEST_F(PrettyFixture, SummaryWordIsColoured) {
  PrettyReport report(
      out, {.color = true, .time_limits = std::nullopt, .name_width = 0, .multi_threaded = true});
  Driver run(report);
  run.start(0);
  run.finish(0ns);
  EXPECT_EQ(out.text(),
            "\nrunning 0 tests\n\ntest result: {fg 2}ok{reset}. 0 passed; 0 failed; 0 ignored; "
            "0 measured; 0 filtered out; finished in 0.00s\n\n");
}

// Tests the count line on its own and then the lines of the listed checks.
TEST_F(PrettyFixture, ListingLinesAndSummary) {
  struct Case {
    std::uint64_t tests, benchmarks;
    const char* summary;
  };
  // Only a count of exactly 1 takes the singular, so 0 has the plural. The blank line depends on
  // the sum, which is why 0 tests with 3 benchmarks still gets one.
  const Case cases[] = {
      {0, 0, "0 tests, 0 benchmarks\n"},
      {1, 0, "\n1 test, 0 benchmarks\n"},
      {2, 1, "\n2 tests, 1 benchmark\n"},
      {0, 3, "\n0 tests, 3 benchmarks\n"},
  };
  for (const Case& c : cases) {
    BufferWriter listing;
    PrettyReport report(
        listing,
        {.color = false, .time_limits = std::nullopt, .name_width = 0, .multi_threaded = false});
    ListingState state;
    // The totals come from the state passed in, so no check has to be listed first.
    state.tests = c.tests;
    state.benchmarks = c.benchmarks;
    ASSERT_TRUE(report.on_listing_finish(state).ok());
    EXPECT_EQ(listing.text(), c.summary);
  }
  PrettyReport report(
      out, {.color = false, .time_limits = std::nullopt, .name_width = 0, .multi_threaded = false});
  // Starting a listing writes nothing: the expected text begins with the first check. The kind
  // word is printed as the caller gives it.
  ASSERT_TRUE(report.on_listing_start().ok());
  ASSERT_TRUE(report.on_check_listed(clean, "test").ok());
  ASSERT_TRUE(report.on_check_listed(make_bench("b"), "benchmark").ok());
  EXPECT_EQ(out.text(), std::string(kClean) + ": test\nb: benchmark\n");
}

// A failed write must end the handler with an error and leave the rest unwritten.
TEST_F(PrettyFixture, WriteFailureStopsTheOperation) {
  // The run finish writes the failures heading first; let the third write of
  // the finish fail and check nothing after it is written.
  PrettyReport report(
      out, {.color = false, .time_limits = std::nullopt, .name_width = 0, .multi_threaded = true});
  Driver run(report);
  run.start(1);
  run.result(findings, CheckOutcome::failed(), "boom\n");
  // The start and the result have already written several pieces, so the limit is set relative to
  // that count: two more writes succeed and the next one fails.
  const std::size_t before = out.writes();
  out.fail_after(before + 2);
  run.state.run_time = 1s;
  // The handler is called directly rather than through the Driver so that the test can look at the
  // error in the Result; the run time is therefore set by hand above.
  auto finished = report.on_run_finish(run.state);
  ASSERT_FALSE(finished.ok());
  EXPECT_EQ(out.text().find("boom"), std::string::npos);
  EXPECT_EQ(out.text().find("test result"), std::string::npos);

  BufferWriter failing;
  // With a limit of 0 the very first write fails, which shows that the start of a run passes the
  // error on as well.
  failing.fail_after(0);
  PrettyReport first(
      failing,
      {.color = false, .time_limits = std::nullopt, .name_width = 0, .multi_threaded = true});
  EXPECT_FALSE(first.on_run_start(3, std::nullopt).ok());
}

}  // namespace
}  // namespace runner
