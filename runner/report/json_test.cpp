/*
 * Pins the exact bytes of the JSON event lines: member order, spacing, escapes, number forms and
 * the members that are left out. Events reach a JsonReport either through a Driver, whose counts
 * end up in the closing suite line, or by direct calls with a RunState or ListingState filled in
 * by hand. A BufferWriter gathers the text and counts the writes, and the expected text is
 * compared whole, so even a changed space in the report fails here.
 */
#include "runner/report/json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runner/report/test_support.hpp"
#include "runner/term/test_doubles.hpp"

namespace runner {
namespace {

using namespace std::chrono_literals;
using namespace test_support;

TEST(JsonEscape, FollowsTheByteTable) {
  struct Case {
    std::string in;
    const char* out;
  };
  const Case cases[] = {
      {std::string("\x00\x01\x07", 3), "\\u0000\\u0001\\u0007"},
      {"\b\t\n\v\f\r", "\\b\\t\\n\\u000b\\f\\r"},
      {"\x0e\x1b\x1f", "\\u000e\\u001b\\u001f"},
      {"say \"hi\" \\ bye", "say \\\"hi\\\" \\\\ bye"},
      {"\x7f", "\\u007f"},
      {"a/b \xC3\xA9\xE2\x82\xAC \x80\xFF", "a/b \xC3\xA9\xE2\x82\xAC \x80\xFF"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(json_escape(c.in), c.out);
}

// The checks start in the order clean, findings, json but finish in the order clean, json,
// findings, and the lines follow the calls without any sorting. The passed check's output is
// missing from its line because showing output was not asked for, while the failed check's output
// is there regardless. No result carries a time, so exec_time appears on the closing line alone.
TEST(JsonReport, ThreeChecksOneFailing) {
  BufferWriter out;
  JsonReport report(out);
  Driver run(report);
  const auto clean = make_check(kClean);
  const auto findings = make_check(kFindings);
  const auto json = make_check(kJson);
  run.start(3);
  for (const auto* c : {&clean, &findings, &json}) run.check_start(*c);
  run.result(clean, CheckOutcome::passed(), "ignored unless shown\n");
  run.result(json, CheckOutcome::passed());
  run.result(findings, CheckOutcome::failed(),
             "\nthread 'x' panicked at tests/lint.cpp:1:2:\nboom\n");
  // The finish reports false because of the one failure, and the suite's event is "failed" for the
  // same reason.
  EXPECT_FALSE(run.finish());
  EXPECT_EQ(
      out.text(),
      "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 3 }\n"
      "{ \"type\": \"test\", \"event\": \"started\", \"name\": "
      "\"lint_clean_manifest_exits_zero_and_emits_prompt\" }\n"
      "{ \"type\": \"test\", \"event\": \"started\", \"name\": "
      "\"lint_emits_deterministic_findings_and_exits_nonzero\" }\n"
      "{ \"type\": \"test\", \"event\": \"started\", \"name\": "
      "\"lint_json_output_carries_findings_and_agent_prompt\" }\n"
      "{ \"type\": \"test\", \"name\": \"lint_clean_manifest_exits_zero_and_emits_prompt\", "
      "\"event\": \"ok\" }\n"
      "{ \"type\": \"test\", \"name\": \"lint_json_output_carries_findings_and_agent_prompt\", "
      "\"event\": \"ok\" }\n"
      "{ \"type\": \"test\", \"name\": \"lint_emits_deterministic_findings_and_exits_nonzero\", "
      "\"event\": \"failed\", "
      "\"stdout\": \"\\nthread 'x' panicked at tests/lint.cpp:1:2:\\nboom\\n\" }\n"
      "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 2, \"failed\": 1, \"ignored\": 0, "
      "\"measured\": 0, \"filtered_out\": 0, \"exec_time\": 0.8412345 }\n");
  // One write per event line.
  EXPECT_EQ(out.writes(), 8u);
}

// Each row is one result and the line it must give. Optional members come in the order exec_time,
// stdout, then message or reason.
TEST(JsonReport, ResultMembersByOutcome) {
  const auto c = make_check("c");
  const auto why = make_ignored("w", "wait for \"v2\"");
  const auto plain_ignored = make_ignored("p");
  struct Case {
    const check::CheckDescriptor* check;
    CheckOutcome outcome;
    std::optional<Duration> time;
    std::string captured;
    bool show_output;
    const char* line;
  };
  // What counts for exec_time is whether a time is present, not its value: 0ns is written as 0,
  // while nullopt leaves the member out. Passed output needs show_output, failed output does not,
  // and empty output gives no stdout member even for a failure. The byte 0xFF in captured text is
  // replaced by U+FFFD before escaping, as json_escape alone would copy it. A check over its time
  // limit keeps its output here, unlike in the JUnit report.
  const Case cases[] = {
      {&c, CheckOutcome::passed(), 1s, "out\n", false,
       R"({ "type": "test", "name": "c", "event": "ok", "exec_time": 1 })"},
      {&c, CheckOutcome::passed(), 0ns, "out\n", true,
       R"({ "type": "test", "name": "c", "event": "ok", "exec_time": 0, "stdout": "out\n" })"},
      {&c, CheckOutcome::failed(), 412755us, "", false,
       R"({ "type": "test", "name": "c", "event": "failed", "exec_time": 0.412755 })"},
      {&c, CheckOutcome::failed_with("test did not panic as expected"), std::nullopt, "x\xFF",
       false,
       "{ \"type\": \"test\", \"name\": \"c\", \"event\": \"failed\", \"stdout\": "
       "\"x\xEF\xBF\xBD\", "
       "\"message\": \"test did not panic as expected\" }"},
      {&c, CheckOutcome::time_limit_exceeded(), 2s, "slow\n", false,
       R"({ "type": "test", "name": "c", "event": "failed", "exec_time": 2, "stdout": "slow\n", "reason": "time limit exceeded" })"},
      {&why, CheckOutcome::ignored(), std::nullopt, "", false,
       R"({ "type": "test", "name": "w", "event": "ignored", "message": "wait for \"v2\"" })"},
      {&plain_ignored, CheckOutcome::ignored(), std::nullopt, "", true,
       R"({ "type": "test", "name": "p", "event": "ignored" })"},
  };
  for (const Case& k : cases) {
    // A new writer and report for each row keep the text and the write count to a single line.
    BufferWriter out;
    JsonReport report(out);
    RunState state;
    state.show_output = k.show_output;
    ASSERT_TRUE(
        report.on_check_result(result_of(*k.check, k.outcome, k.time, k.captured), state).ok());
    EXPECT_EQ(out.text(), std::string(k.line) + "\n");
    EXPECT_EQ(out.writes(), 1u);
  }
}

// The two retry members stand after all the others, so a result tried once gives the same line as
// before. "flaky" needs both a pass and more than one try; a failure after 4 tries has "tries"
// alone.
TEST(JsonReport, TriesAndFlakyEndTheResultOfACheckTriedMoreThanOnce) {
  const auto c = make_check("c");
  struct Case {
    CheckOutcome outcome;
    std::uint32_t tries;
    std::optional<Duration> time;
    std::string captured;
    bool show_output;
    const char* line;
  };
  // The second row has all the optional members of a pass at once and so fixes their order:
  // exec_time, stdout, flaky, tries. The failure rows show that "tries" also follows message and
  // reason.
  const Case cases[] = {
      {CheckOutcome::passed(), 2, std::nullopt, "out\n", false,
       R"({ "type": "test", "name": "c", "event": "ok", "flaky": true, "tries": 2 })"},
      {CheckOutcome::passed(), 3, 1s, "out\n", true,
       R"({ "type": "test", "name": "c", "event": "ok", "exec_time": 1, "stdout": "out\n", "flaky": true, "tries": 3 })"},
      {CheckOutcome::failed(), 4, std::nullopt, "last\n", false,
       R"({ "type": "test", "name": "c", "event": "failed", "stdout": "last\n", "tries": 4 })"},
      {CheckOutcome::failed_with("m"), 2, std::nullopt, "", false,
       R"({ "type": "test", "name": "c", "event": "failed", "message": "m", "tries": 2 })"},
      {CheckOutcome::time_limit_exceeded(), 3, 2s, "", false,
       R"({ "type": "test", "name": "c", "event": "failed", "exec_time": 2, "reason": "time limit exceeded", "tries": 3 })"},
      // One try: the members of a run without retries.
      {CheckOutcome::passed(), 1, std::nullopt, "", false,
       R"({ "type": "test", "name": "c", "event": "ok" })"},
      {CheckOutcome::failed(), 1, std::nullopt, "", false,
       R"({ "type": "test", "name": "c", "event": "failed" })"},
  };
  for (const Case& k : cases) {
    // Names the row in a failure message, since the same assertions run for all of them.
    SCOPED_TRACE(k.line);
    BufferWriter out;
    JsonReport report(out);
    RunState state;
    state.show_output = k.show_output;
    CompletedCheck completed = tried(c, k.outcome, k.tries, k.captured);
    // The time is set afterwards because tried() is not given one; nullopt must leave exec_time
    // out.
    completed.exec_time = k.time;
    ASSERT_TRUE(report.on_check_result(completed, state).ok());
    EXPECT_EQ(out.text(), std::string(k.line) + "\n");
  }
}

// Checks the start and timeout events, whose names come straight from the descriptor. The name
// mixes bytes that need an escape (tab, quotes, 0x1B, 0x7F) with a slash and a two-byte UTF-8
// character, which must stay as they are.
TEST(JsonReport, EscapesNamesInEveryEvent) {
  BufferWriter out;
  JsonReport report(out);
  const auto odd = make_check("tab\there \"q\" \x1b[0m\x7f/\xC3\xA9");
  ASSERT_TRUE(report.on_check_start(odd).ok());
  ASSERT_TRUE(report.on_check_timeout(odd).ok());
  const char* escaped = "tab\\there \\\"q\\\" \\u001b[0m\\u007f/\xC3\xA9";
  EXPECT_EQ(out.text(), std::string("{ \"type\": \"test\", \"event\": \"started\", \"name\": \"") +
                            escaped +
                            "\" }\n{ \"type\": \"test\", \"event\": \"timeout\", \"name\": \"" +
                            escaped + "\" }\n");
}

// A run without checks counts as passed, and its closing line still carries all the counts and an
// exec_time of 0. The 3 filtered checks appear in filtered_out and do not raise test_count.
TEST(JsonReport, RunStartAndEmptyRun) {
  BufferWriter out;
  JsonReport report(out);
  Driver run(report);
  run.state.filtered_out = 3;
  run.start(0);
  EXPECT_TRUE(run.finish(0ns));
  // This start goes straight to the report with a seed. Compared with the first line, it shows
  // that shuffle_seed is written only when a seed is given.
  ASSERT_TRUE(report.on_run_start(5, 42).ok());
  EXPECT_EQ(
      out.text(),
      "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 0 }\n"
      "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 0, \"failed\": 0, \"ignored\": 0, "
      "\"measured\": 0, \"filtered_out\": 3, \"exec_time\": 0 }\n"
      "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 5, \"shuffle_seed\": 42 }\n");
}

// Listing lines keep ignore and ignore_message for a check that is not ignored, as false and an
// empty string, where a result line would leave the message out. The kind word passed in becomes
// the type, so a benchmark is "benchmark" here but "bench" in its result.
TEST(JsonReport, ListingEvents) {
  BufferWriter out;
  JsonReport report(out);
  ASSERT_TRUE(report.on_listing_start().ok());
  // The discovery line is 41 characters and a line feed, and it is already written before the
  // first check is listed.
  EXPECT_EQ(out.text().size(), 42u);
  auto windows_path = make_ignored("ig", "why \"not\"");
  // The span holds the file, then start line, start column, end line and end column. The backslash
  // in the path has to come out doubled, like one in a name.
  windows_path.span = {"tests\\lint.cpp", 31, 4, 31, 6};
  ASSERT_TRUE(report.on_check_listed(make_check("lint_a"), "test").ok());
  ASSERT_TRUE(report.on_check_listed(windows_path, "test").ok());
  ASSERT_TRUE(report.on_check_listed(make_bench("b"), "benchmark").ok());
  // The closing counts are taken from this state, as on_check_listed is not passed one. The total
  // is 2 tests + 1 benchmark = 3; the ignored check is already among the tests and is not added
  // again.
  ListingState state;
  state.tests = 2;
  state.benchmarks = 1;
  state.ignored = 1;
  ASSERT_TRUE(report.on_listing_finish(state).ok());
  EXPECT_EQ(
      out.text(),
      "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
      "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"lint_a\", \"ignore\": false, "
      "\"ignore_message\": \"\", \"source_path\": \"tests/lint.cpp\", \"start_line\": 10, "
      "\"start_col\": 6, \"end_line\": 10, \"end_col\": 12 }\n"
      "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"ig\", \"ignore\": true, "
      "\"ignore_message\": \"why \\\"not\\\"\", \"source_path\": \"tests\\\\lint.cpp\", "
      "\"start_line\": 31, \"start_col\": 4, \"end_line\": 31, \"end_col\": 6 }\n"
      "{ \"type\": \"benchmark\", \"event\": \"discovered\", \"name\": \"b\", \"ignore\": false, "
      "\"ignore_message\": \"\", \"source_path\": \"tests/lint.cpp\", \"start_line\": 10, "
      "\"start_col\": 6, \"end_line\": 10, \"end_col\": 7 }\n"
      "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 2, \"benchmarks\": 1, "
      "\"total\": 3, \"ignored\": 1 }\n");
}

// The second to fourth sample values become median, deviation and mib_per_second; the first, 10
// here, is not written. A throughput of 0 leaves its member out.
TEST(JsonReport, BenchmarkResult) {
  BufferWriter out;
  JsonReport report(out);
  const auto bench = make_bench("b");
  ASSERT_TRUE(report
                  .on_check_result(result_of(bench, CheckOutcome::measured({10, 1234.5, 0.25, 0}),
                                             std::nullopt, ""),
                                   RunState{})
                  .ok());
  // Whole numbers are written without a decimal point, so a median of 7 is "7" and not "7.0".
  ASSERT_TRUE(report
                  .on_check_result(
                      result_of(bench, CheckOutcome::measured({10, 7, 1, 300}), std::nullopt, ""),
                      RunState{})
                  .ok());
  EXPECT_EQ(out.text(),
            "{ \"type\": \"bench\", \"name\": \"b\", \"median\": 1234.5, \"deviation\": 0.25 }\n"
            "{ \"type\": \"bench\", \"name\": \"b\", \"median\": 7, \"deviation\": 1, "
            "\"mib_per_second\": 300 }\n");
}

// With fail_after(0) the very first write fails, and each call has to hand that failure back.
TEST(JsonReport, WriteFailureIsReturned) {
  BufferWriter out;
  out.fail_after(0);
  JsonReport report(out);
  EXPECT_FALSE(report.on_listing_start().ok());
  RunState state;
  state.run_time = 1s;
  // ok() tells whether the line was written. It is separate from the bool inside the result, which
  // tells whether the run passed.
  EXPECT_FALSE(report.on_run_finish(state).ok());
}

}  // namespace
}  // namespace runner
