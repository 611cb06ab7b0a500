/*
 * Compares the text TerseReport writes with exact expected strings, so a changed space or line
 * feed in the report fails a test here. Most tests hand completed checks to Driver, which passes
 * them through the run's event handler and so builds the counts and lists that on_run_finish
 * prints. The benchmark and listing tests call the report directly, without starting a run. The
 * output collects in a BufferWriter, which renders colour changes as readable marks such as {fg
 * 2}. Much of what is checked is how a line of marks ends when a failure line, a progress suffix
 * or the summary follows it.
 */
#include "runner/report/terse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/report/test_support.hpp"
#include "runner/term/test_doubles.hpp"

namespace runner {
namespace {

using namespace std::chrono_literals;
using namespace test_support;

// Gives these tests a suite name of their own. GoogleTest builds a new fixture for each test, so
// `out` starts empty every time.
struct TerseFixture : ThreeLintChecks {};

// Two marks stand on the line when the failure arrives, so the report closes that line with " 2/3"
// first. The suffix counts the results before the failure, not the failure itself. The three check
// starts add no text.
TEST_F(TerseFixture, FailureArrivingLastEndsTheMarksLineWithProgress) {
  TerseReport report(out, {.color = false, .name_width = 0, .multi_threaded = true});
  Driver run(report);
  run.start(3);
  for (const auto* c : {&clean, &findings, &json}) run.check_start(*c);
  run.result(clean, CheckOutcome::passed());
  run.result(json, CheckOutcome::passed());
  run.result(findings, CheckOutcome::failed(), std::string(kFailureReport));
  EXPECT_FALSE(run.finish());
  EXPECT_EQ(out.text(),
            "\nrunning 3 tests\n"
            ".. 2/3\n"
            "lint_emits_deterministic_findings_and_exits_nonzero --- FAILED\n" +
                kFailedTail);
  // As many flushes as writes: a mark has no line feed after it, so without a flush it could stay
  // in a buffer and not show while the run goes on.
  EXPECT_EQ(out.flushes(), out.writes());
}

// With no marks on the line there is nothing to close, so the failure's name comes straight after
// the header. The two later marks get no line feed of their own; the one that begins kFailedTail
// ends their line.
TEST_F(TerseFixture, FailureArrivingFirstHasNoProgressSuffix) {
  TerseReport report(out, {.color = false, .name_width = 0, .multi_threaded = true});
  Driver run(report);
  run.start(3);
  run.result(findings, CheckOutcome::failed(), std::string(kFailureReport));
  run.result(clean, CheckOutcome::passed());
  run.result(json, CheckOutcome::passed());
  EXPECT_FALSE(run.finish());
  EXPECT_EQ(out.text(),
            "\nrunning 3 tests\n"
            "lint_emits_deterministic_findings_and_exits_nonzero --- FAILED\n"
            ".." +
                kFailedTail);
}

// Each mark sets and resets its own colour, so nothing written between two marks can inherit it.
// The 0.84s comes from the default run time of Driver::finish, 841234500 ns.
TEST_F(TerseFixture, AllPassColoured) {
  TerseReport report(out, {.color = true, .name_width = 0, .multi_threaded = false});
  Driver run(report);
  run.start(3);
  for (const auto* c : {&clean, &json, &findings}) {
    run.check_start(*c);  // plain checks get no prefix, even on one thread
    run.result(*c, CheckOutcome::passed());
  }
  EXPECT_TRUE(run.finish());
  EXPECT_EQ(out.text(),
            "\nrunning 3 tests\n"
            "{fg 2}.{reset}{fg 2}.{reset}{fg 2}.{reset}"
            "\ntest result: {fg 2}ok{reset}. 3 passed; 0 failed; 0 ignored; 0 measured; 0 "
            "filtered out; finished in 0.84s\n\n");
}

// Follows the two counters apart: the column starts again after a suffix or a failure line, while
// the number of reported checks runs on to 202.
TEST_F(TerseFixture, LinesHoldEightySevenMarks) {
  TerseReport report(out, {.color = false, .name_width = 0, .multi_threaded = true});
  Driver run(report);
  // A completed check holds a pointer to its descriptor, so this vector must not grow once results
  // have been handed over.
  std::vector<check::CheckDescriptor> checks(200, make_check("c"));
  const auto failing = make_check("broken");
  const auto skipped = make_ignored("skipped");
  run.start(202);
  std::string expected = "\nrunning 202 tests\n";
  for (int i = 0; i < 87; ++i) run.result(checks[i], CheckOutcome::passed());
  expected += std::string(87, '.') + " 87/202\n";
  // A failure right after a progress suffix starts at column 0: no suffix.
  run.result(failing, CheckOutcome::failed());
  expected += "broken --- FAILED\n";
  run.result(skipped, CheckOutcome::ignored());
  expected += "i";
  // The "i" already takes one column, so 86 passes fill the line to 87 marks. The suffix counts 87
  // + 1 failure + 1 ignored + 86 = 175 results.
  for (int i = 87; i < 173; ++i) run.result(checks[i], CheckOutcome::passed());
  expected += std::string(86, '.') + " 175/202\n";
  // These 27 results bring the count to 202, but the line is not full, so no suffix follows even
  // though the run is complete.
  for (int i = 173; i < 200; ++i) run.result(checks[i], CheckOutcome::passed());
  expected += std::string(27, '.');
  EXPECT_FALSE(run.finish());
  // The failing check captured no output, so the first "failures:" heading has nothing under it;
  // the second one lists the names.
  expected +=
      "\nfailures:\n"
      "\nfailures:\n"
      "    broken\n"
      "\ntest result: FAILED. 200 passed; 1 failed; 1 ignored; 0 measured; 0 filtered out; "
      "finished in 0.84s\n\n";
  EXPECT_EQ(out.text(), expected);
}

// A check over its time limit makes the run fail, gets a failure line and adds to the failed
// count, yet neither "failures:" section names it and its captured "json out" is not printed.
TEST_F(TerseFixture, TimeLimitFailuresOnlyCount) {
  TerseReport report(out, {.color = false, .name_width = 0, .multi_threaded = true});
  Driver run(report);
  run.start(2);
  run.result(clean, CheckOutcome::passed(), "", 10ms);
  run.result(json, CheckOutcome::time_limit_exceeded(), "json out\n", 1500ms);
  EXPECT_FALSE(run.finish(2s));
  EXPECT_EQ(out.text(),
            "\nrunning 2 tests\n"
            ". 1/2\n"
            "lint_json_output_carries_findings_and_agent_prompt --- FAILED\n"
            "\nfailures:\n"
            "\nfailures:\n"
            "\ntest result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; "
            "finished in 2.00s\n\n");
}

// Only checks that passed in the end count as flaky: the one that failed on all three tries is
// listed under failures, with the output of its last try alone. The number in brackets is the try
// that passed. The json check arrives first but is listed second, so the section does not follow
// the order of arrival.
TEST_F(TerseFixture, FlakyChecksKeepTheirMarkAndAreListedBeforeTheSummary) {
  TerseReport report(out,
                     {.color = false, .name_width = 0, .multi_threaded = true, .max_tries = 3});
  Driver run(report);
  run.start(3);
  run.result(tried(json, CheckOutcome::passed(), 3));
  run.result(tried(clean, CheckOutcome::passed(), 2));
  run.result(tried(findings, CheckOutcome::failed(), 3, "last try\n"));
  EXPECT_FALSE(run.finish());
  EXPECT_EQ(out.text(),
            "\nrunning 3 tests\n"
            ".. 2/3\n"
            "lint_emits_deterministic_findings_and_exits_nonzero --- FAILED\n"
            "\nfailures:\n"
            "\n---- lint_emits_deterministic_findings_and_exits_nonzero stdout ----\nlast try\n\n"
            "\nfailures:\n"
            "    lint_emits_deterministic_findings_and_exits_nonzero\n"
            "\nflaky:\n"
            "    lint_clean_manifest_exits_zero_and_emits_prompt (try 2)\n"
            "    lint_json_output_carries_findings_and_agent_prompt (try 3)\n"
            "\ntest result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; "
            "finished in 0.84s\n\n");
}

// The note after the summary needs three things together: one selected check, that check ignored,
// and a message on it. The message is printed as it is, quotes included.
TEST_F(TerseFixture, SingleIgnoredCheckNote) {
  const auto why = make_ignored("slow_check", "needs \"the\" network");
  {
    TerseReport report(out, {.color = false, .name_width = 0, .multi_threaded = true});
    Driver run(report);
    run.start(1);
    run.result(why, CheckOutcome::ignored());
    EXPECT_TRUE(run.finish(0ns));
    EXPECT_EQ(out.text(),
              "\nrunning 1 test\n"
              "i\ntest result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out; "
              "finished in 0.00s\n\n"
              "test: slow_check, ignore_message: needs \"the\" network\n\n");
  }
  // No note without a message or with more than one selected check.
  const auto plain = make_ignored("plain");
  // Each further report writes to its own buffer, since `out` still holds the first report's text
  // and would make the search for the note succeed.
  BufferWriter no_message;
  TerseReport one(no_message, {.color = false, .name_width = 0, .multi_threaded = true});
  Driver run_one(one);
  run_one.start(1);
  run_one.result(plain, CheckOutcome::ignored());
  run_one.finish();
  EXPECT_EQ(no_message.text().find("ignore_message"), std::string::npos);

  // Here the ignored check does carry a message, so the number of selected checks alone keeps the
  // note away.
  BufferWriter two_selected;
  TerseReport two(two_selected, {.color = false, .name_width = 0, .multi_threaded = true});
  Driver run_two(two);
  run_two.start(2);
  run_two.result(why, CheckOutcome::ignored());
  run_two.result(clean, CheckOutcome::passed());
  run_two.finish();
  EXPECT_EQ(two_selected.text().find("ignore_message"), std::string::npos);
}

// Whether passing output is shown comes from the run state, not from ConsoleOptions. The 250ms
// execution time must appear nowhere in the text. The line feed that opens the "successes:"
// section also ends the line of marks, so no blank line stands between them.
TEST_F(TerseFixture, ShowOutputAndTimesNeverShown) {
  TerseReport report(out, {.color = false, .name_width = 0, .multi_threaded = true});
  Driver run(report);
  run.state.show_output = true;
  run.start(1);
  run.result(clean, CheckOutcome::passed(), "hello\n", 250ms);
  run.finish();
  EXPECT_EQ(out.text(),
            "\nrunning 1 test\n"
            ".\nsuccesses:\n"
            "\n---- lint_clean_manifest_exits_zero_and_emits_prompt stdout ----\nhello\n\n"
            "\nsuccesses:\n"
            "    lint_clean_manifest_exits_zero_and_emits_prompt\n"
            "\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
            "finished in 0.84s\n\n");
}

// A benchmark gets a full line in place of a mark. The name is padded to name_width: "b1" takes
// two spaces to reach 4 columns, and a third separates it from the dots.
TEST_F(TerseFixture, BenchmarksAndLongRunningLine) {
  const auto bench = make_bench("b1");
  {
    TerseReport report(out, {.color = true, .name_width = 4, .multi_threaded = false});
    ASSERT_TRUE(report.on_check_start(bench).ok());
    ASSERT_TRUE(report
                    .on_check_result(
                        result_of(bench, CheckOutcome::measured({0, 5, 1, 0}), std::nullopt, ""),
                        RunState{})
                    .ok());
    EXPECT_EQ(out.text(), "test b1   ... {fg 6}bench{reset}: median 5 ns/iter, spread 1 ns\n");
  }
  // With several threads the start of a benchmark writes nothing and its whole line comes with the
  // result. The long-running line, reported in between, therefore cannot split it.
  BufferWriter multi;
  TerseReport report(multi, {.color = false, .name_width = 4, .multi_threaded = true});
  ASSERT_TRUE(report.on_check_start(bench).ok());
  ASSERT_TRUE(report.on_check_timeout(clean).ok());
  ASSERT_TRUE(
      report
          .on_check_result(result_of(bench, CheckOutcome::measured({0, 5, 1, 0}), std::nullopt, ""),
                           RunState{})
          .ok());
  EXPECT_EQ(multi.text(),
            "test lint_clean_manifest_exits_zero_and_emits_prompt has been running for over 60 "
            "seconds\n"
            "test b1   ... bench: median 5 ns/iter, spread 1 ns\n");
}

// TerseReport does not override the listing start and finish hooks, so the inherited ones run; the
// text shows that they add nothing, even with one test counted in the state.
TEST_F(TerseFixture, ListingHasNoSummary) {
  TerseReport report(out, {.color = false, .name_width = 0, .multi_threaded = false});
  ASSERT_TRUE(report.on_listing_start().ok());
  ASSERT_TRUE(report.on_check_listed(clean, "test").ok());
  ListingState state;
  state.tests = 1;
  ASSERT_TRUE(report.on_listing_finish(state).ok());
  EXPECT_EQ(out.text(), std::string(kClean) + ": test\n");
}

// A failed write must come back as an error from on_check_result, with nothing written after it.
TEST_F(TerseFixture, WriteFailureStopsTheFailureLine) {
  TerseReport report(out, {.color = false, .name_width = 0, .multi_threaded = true});
  Driver run(report);
  run.start(2);
  run.result(clean, CheckOutcome::passed());
  // Counts from the writes made so far, header and mark included, and lets exactly one more
  // succeed. This relies on the suffix and its line feed being a single write.
  out.fail_after(out.writes() + 1);  // the progress suffix is written, the name is not
  // Calls the report directly because Driver::result asserts success and would fail the test on
  // the expected error.
  EXPECT_FALSE(
      report
          .on_check_result(result_of(findings, CheckOutcome::failed(), std::nullopt, ""), run.state)
          .ok());
  EXPECT_EQ(out.text(), "\nrunning 2 tests\n. 1/2\n");
}

}  // namespace
}  // namespace runner
