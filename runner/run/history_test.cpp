// The run history's file: read back as written, what is not a history, the
// runs it keeps and the last record of each check.
#include "runner/run/history.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "check/public_names.hpp"

namespace runner {
namespace {

using std::chrono::milliseconds;
using ::testing::HasSubstr;

CheckRecord record(std::string name, CheckRecord::Outcome outcome, Duration time,
                   std::uint32_t tries = 1) {
  return CheckRecord{std::move(name), outcome, time, tries};
}

// Compares the exact text as well as the round trip, since a wrong spelling shared by writer and
// reader would survive the round trip alone. The second name holds quotes, a line feed and a
// backslash, which must be escaped for its run to stay on one line.
TEST(HistoryFile, ReadsBackWhatItWrote) {
  History history;
  history.runs.push_back(
      RecordedRun{{record("a", CheckRecord::Outcome::Passed, milliseconds(5)),
                   record("b \"quoted\"\n\\", CheckRecord::Outcome::Failed, Duration(1), 3)}});
  history.runs.push_back(
      RecordedRun{{record("bench", CheckRecord::Outcome::Measured, Duration(0))}});
  const std::string text = format_history(history);
  EXPECT_EQ(text,
            "{\"zelvane-check-history\":1}\n"
            "{\"checks\":[{\"name\":\"a\",\"outcome\":\"passed\",\"time_ns\":5000000,\"tries\":1},"
            "{\"name\":\"b \\\"quoted\\\"\\n\\\\\",\"outcome\":\"failed\",\"time_ns\":1,"
            "\"tries\":3}]}\n"
            "{\"checks\":[{\"name\":\"bench\",\"outcome\":\"measured\",\"time_ns\":0,"
            "\"tries\":1}]}\n");
  auto read = parse_history(text);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value(), history);
  // Empty lines, carriage returns and members of a later version are passed over.
  auto relaxed = parse_history(
      "\n{\"zelvane-check-history\":1}\r\n\n"
      "{\"checks\":[{\"name\":\"a\",\"outcome\":\"passed\",\"time_ns\":5,\"tries\":1,"
      "\"new\":true}],\"when\":1}\r\n");
  ASSERT_TRUE(relaxed.ok()) << relaxed.error();
  // One run shows that the blank lines were not taken for runs; the assertion also guards the
  // indexing below.
  ASSERT_EQ(relaxed.value().runs.size(), 1u);
  EXPECT_EQ(relaxed.value().runs[0].checks[0].time, Duration(5));
  auto empty = parse_history("");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().runs.empty());
}

TEST(HistoryFile, WhatIsNotAHistorySaysWhereAndWhy) {
  const std::string head = "{\"zelvane-check-history\":1}\n";
  const std::string ok_check = R"({"name":"a","outcome":"passed","time_ns":1,"tries":1})";
  struct Case {
    std::string text;
    const char* error;
  };
  // The largest numbers lie beyond the limits: 18446744073709551615 exceeds Duration's largest
  // count, and 4294967296 is one more than a 32-bit count of tries can hold. The text cut off in
  // its second run expects only the line number, since the rest of that message comes from the
  // JSON parser.
  const std::vector<Case> cases = {
      {"garbage\n", "line 1: not the first line of a run history"},
      {"{\"checks\":[]}\n", "line 1: not the first line of a run history"},
      {"{\"zelvane-check-history\":2}\n", "line 1: version 2 of the run history"},
      {head + "{\"checks\":[" + ok_check + "]}\n{\"checks\":[", "line 3: "},
      {head + "[]\n", "line 2: a run has no \"checks\" array"},
      {head + "{\"checks\":[1]}\n", "line 2: a check is not an object"},
      {head + R"({"checks":[{"outcome":"passed","time_ns":1,"tries":1}]})", "no \"name\""},
      {head + R"({"checks":[{"name":"a","outcome":"won","time_ns":1,"tries":1}]})",
       "check `a`: \"outcome\""},
      {head + R"({"checks":[{"name":"a","outcome":"passed","time_ns":-1,"tries":1}]})",
       "check `a`: \"time_ns\""},
      {head + R"({"checks":[{"name":"a","outcome":"passed","time_ns":1.5,"tries":1}]})",
       "check `a`: \"time_ns\""},
      {head + R"({"checks":[{"name":"a","outcome":"passed","time_ns":18446744073709551615,)"
              R"("tries":1}]})",
       "check `a`: \"time_ns\""},
      {head + R"({"checks":[{"name":"a","outcome":"passed","time_ns":1,"tries":0}]})",
       "check `a`: \"tries\""},
      {head + R"({"checks":[{"name":"a","outcome":"passed","time_ns":1,"tries":4294967296}]})",
       "check `a`: \"tries\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = parse_history(c.text);
    ASSERT_FALSE(read.ok());
    EXPECT_THAT(read.error(), HasSubstr(c.error));
  }
}

TEST(HistoryFile, KeepsTheNewestRunsAndRecallsTheLastRecordOfEachCheck) {
  History history;
  // 26 runs go in: "every" 25 times, with times of 0 to 24 ms, and "once" after the fourth. The
  // newest 20 are therefore "every" from 5 to 24 ms, which puts 5 ms at the front.
  for (int i = 0; i < 25; ++i) {
    // Only the last "every" fails, so a recall that kept an earlier record would show up as not
    // failed.
    add_run(history,
            RecordedRun{{record(
                "every", i == 24 ? CheckRecord::Outcome::Failed : CheckRecord::Outcome::Passed,
                milliseconds(i))}});
    if (i == 3)
      add_run(history,
              RecordedRun{{record("once", CheckRecord::Outcome::Failed, milliseconds(7))}});
  }
  add_run(history, RecordedRun{});  // a run in which nothing ran is not kept
  ASSERT_EQ(history.runs.size(), kHistoryRuns);
  EXPECT_EQ(history.runs.front().checks[0].time, milliseconds(5));
  auto recalled = recalled_checks(history);
  // Checked before the lookups below, because operator[] would quietly add a missing "every".
  ASSERT_EQ(recalled.size(), 1u);  // "once" has left the window
  EXPECT_EQ(recalled["every"].time, milliseconds(24));
  EXPECT_TRUE(recalled["every"].failed);

  // A file with more runs than the window keeps only the newest.
  History longer = history;
  // Three copies of the oldest runs go in front, 23 in all. format_history writes them untrimmed,
  // so the equality below shows that parse_history drops from the front. The range comes from
  // history, since a vector cannot insert a range of its own elements.
  longer.runs.insert(longer.runs.begin(), history.runs.begin(), history.runs.begin() + 3);
  auto read = parse_history(format_history(longer));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value(), history);
}

TEST(HistoryReport, RecordsWhatRanWithTheTimeOfAllItsTries) {
  // The descriptors outlive the results, which hold only pointers to them.
  check::CheckDescriptor a, b, c, d;
  a.name = "a";
  b.name = "b";
  c.name = "c";
  d.name = "d";
  HistoryReport report;
  RunState state;
  const auto completed = [](const check::CheckDescriptor& check, CheckOutcome outcome,
                            std::optional<Duration> elapsed) {
    CompletedCheck result;
    result.descriptor = &check;
    result.outcome = std::move(outcome);
    result.elapsed = elapsed;
    return result;
  };
  CompletedCheck passed = completed(a, CheckOutcome::passed(), milliseconds(4));
  CompletedCheck flaky = completed(b, CheckOutcome::passed(), milliseconds(2));
  flaky.tries = 2;
  // The failed try took 3 ms and the last one 2 ms, so the record must show 5 ms; the check still
  // counts as passed, as its final outcome decides.
  flaky.failed_tries.push_back(FailedTry{CheckOutcome::failed(), "", "", milliseconds(3)});
  CompletedCheck ignored = completed(c, CheckOutcome::ignored(), std::nullopt);
  CompletedCheck stopped = completed(d, CheckOutcome::time_limit_exceeded(), milliseconds(9));
  for (const CompletedCheck* result : {&passed, &flaky, &ignored, &stopped}) {
    ASSERT_TRUE(report.on_check_result(*result, state).ok());
  }
  // The ignored check leaves no record, and the exceeded time limit reads as a failure. The
  // comparison covers the order of the results too.
  EXPECT_EQ(report.take_run(),
            (RecordedRun{{record("a", CheckRecord::Outcome::Passed, milliseconds(4)),
                          record("b", CheckRecord::Outcome::Passed, milliseconds(5), 2),
                          record("d", CheckRecord::Outcome::Failed, milliseconds(9))}}));
}

}  // namespace
}  // namespace runner
