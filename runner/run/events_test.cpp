/*
 * Feeds events to handle_event through a fixture and compares two things afterwards: the journal,
 * where the fake log file and the fake report write a line for what they are given, and the
 * counters and lists of the run state. Both fakes normally share one journal, so the order of its
 * lines shows the order of the calls. Setting `fail` or `fail_on` makes a fake return an error,
 * which shows where the handling stops. record_result is reached only through handle_event.
 */
#include "runner/run/events.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/report/log_file.hpp"
#include "runner/run/test_support.hpp"

namespace runner {
namespace {

using test_support::JournalLogFile;
using test_support::JournalReport;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

// The state and the journal last for a whole test, so each expectation builds on all the events
// sent before it in that test.
class EventHandler : public ::testing::Test {
 protected:
  EventHandler() : journal(std::make_shared<std::vector<std::string>>()), report(journal) {
    for (std::size_t i = 0; i < 3; ++i) checks[i].name = names[i];
    checks[2].ignore_message = "slow";
  }

  // Sends one finished check, with `index` serving as both its id and its place in `checks`. It
  // has no parameter for the number of tries, so the flaky test builds its own CompletedCheck.
  platform::Status<> result(int index, CheckOutcome outcome, std::string captured,
                            std::optional<Duration> time = std::nullopt) {
    return handle_event(
        event::CheckResult{CompletedCheck{static_cast<CheckId>(index), &checks[index],
                                          std::move(outcome), time, std::move(captured)}},
        state, reports());
  }

  // The fixture keeps ownership; the returned pointer only lets a test switch `fail` on and off.
  // Without this call a test runs with `report` alone.
  JournalLogFile* add_log_file() {
    log = std::make_unique<JournalLogFile>(journal);
    log_report.emplace(*log);
    return log.get();
  }

  // reports: the log file's report when there is one, then `report`.
  std::vector<RunReport*> reports() {
    // The list is built anew for each call, so a log file added midway is picked up. As a
    // temporary argument it lives until handle_event has returned, which is as long as the span
    // over it is needed.
    std::vector<RunReport*> list;
    if (log_report) list.push_back(&*log_report);
    list.push_back(&report);
    return list;
  }

  const char* names[3] = {"alpha", "beta", "gamma"};
  check::CheckDescriptor checks[3];
  // Must stay declared before `report`, which is constructed from it: members are initialised in
  // the order of their declaration.
  test_support::Journal journal;
  test_support::JournalReport report;
  RunState state;
  std::unique_ptr<JournalLogFile> log;
  // Declared after `log`, on which it is built, so it is destroyed first.
  std::optional<LogFileReport> log_report;
};

TEST_F(EventHandler, RunEventsSetCountsAndCallTheReport) {
  ASSERT_TRUE(handle_event(event::FilteredOut{2}, state, reports()).ok());
  EXPECT_EQ(state.filtered_out, 2u);
  EXPECT_TRUE(journal->empty()) << "FilteredOut calls no report operation";

  ASSERT_TRUE(handle_event(event::RunStart{3, 42}, state, reports()).ok());
  EXPECT_EQ(state.total, 3u);
  ASSERT_TRUE(handle_event(event::CheckStart{&checks[0]}, state, reports()).ok());
  ASSERT_TRUE(handle_event(event::CheckTimeout{&checks[0]}, state, reports()).ok());
  // The seed is printed because RunStart carried one; a start without a seed gives just "start 1"
  // in the last test.
  EXPECT_THAT(*journal, ElementsAre("start 3 seed=42", "check_start alpha", "timeout alpha"));
}

TEST_F(EventHandler, ResultWritesLogLineThenReportsWithEarlierCountersThenCounts) {
  add_log_file();
  ASSERT_TRUE(result(0, CheckOutcome::passed(), "out0", 250ms).ok());
  ASSERT_TRUE(result(1, CheckOutcome::failed(), "out1").ok());
  ASSERT_TRUE(result(2, CheckOutcome::ignored(), "").ok());

  // `seen` lists passed/failed/ignored/measured as the report found them. Alpha sees 0/0/0/0, beta
  // sees 1/0/0/0 once alpha is counted, and gamma sees 1/1/0/0. Only alpha was given a time, so
  // only its log line has one: 250ms becomes <0.250s>.
  EXPECT_THAT(
      *journal,
      ElementsAre("log: ok alpha <0.250s>\n", "result alpha kind=0 captured=out0 seen=0/0/0/0",
                  "log: failed beta\n", "result beta kind=1 captured=out1 seen=1/0/0/0",
                  "log: ignored: slow gamma\n", "result gamma kind=3 captured= seen=1/1/0/0"));
  EXPECT_EQ(JournalReport::counters(state), "1/1/1/0");
  ASSERT_EQ(state.successes.size(), 1u);
  EXPECT_EQ(state.successes[0].descriptor, &checks[0]);
  EXPECT_EQ(state.successes[0].captured, "out0");
  ASSERT_EQ(state.failures.size(), 1u);
  EXPECT_EQ(state.failures[0].captured, "out1") << "a plain failure gets no note";
  ASSERT_EQ(state.ignores.size(), 1u);
  EXPECT_EQ(state.ignores[0].descriptor, &checks[2]);
}

TEST_F(EventHandler, FailedWithMessageAppendsTheNoteAfterTheReportSawTheOutput) {
  ASSERT_TRUE(
      result(0, CheckOutcome::failed_with("test did not panic as expected"), "text\n").ok());
  // The report gets the bare output, since the note is added in record_result, after the reports
  // have run.
  EXPECT_THAT(*journal, ElementsAre("result alpha kind=2 captured=text\n seen=0/0/0/0"));
  ASSERT_EQ(state.failures.size(), 1u);
  // The note starts on a line of its own here only because the output already ended in a line
  // feed.
  EXPECT_EQ(state.failures[0].captured, "text\nnote: test did not panic as expected");
  EXPECT_EQ(state.failed, 1u);
}

TEST_F(EventHandler, TimeLimitFailuresAndMeasurementsHaveTheirOwnLists) {
  ASSERT_TRUE(result(0, CheckOutcome::time_limit_exceeded(), "slow").ok());
  BenchSamples samples;
  samples.median = 120;
  samples.deviation = 8;
  ASSERT_TRUE(result(1, CheckOutcome::measured(samples), "").ok());

  // The time limit failure raises the second counter and the measurement the fourth, yet
  // `failures` stays empty because the former is filed under `time_failures`.
  EXPECT_EQ(JournalReport::counters(state), "0/1/0/1");
  EXPECT_TRUE(state.failures.empty());
  ASSERT_EQ(state.time_failures.size(), 1u);
  EXPECT_EQ(state.time_failures[0].captured, "slow");
}

TEST_F(EventHandler, APassOnALaterTryIsAlsoFlakyAndTheLogLineIsUnchanged) {
  add_log_file();
  struct Case {
    int index;
    CheckOutcome outcome;
    std::uint32_t tries;
  };
  // Flaky needs both a pass and more than one try. Only the first case has both: the second fails
  // and the third passes at once.
  const Case cases[] = {
      {0, CheckOutcome::passed(), 3},
      {1, CheckOutcome::failed(), 2},  // failed every try: not flaky
      {2, CheckOutcome::passed(), 1},
  };
  for (const Case& c : cases) {
    CompletedCheck completed{static_cast<CheckId>(c.index), &checks[c.index], c.outcome,
                             std::nullopt, "out"};
    completed.tries = c.tries;
    ASSERT_TRUE(handle_event(event::CheckResult{std::move(completed)}, state, reports()).ok());
  }
  EXPECT_EQ(JournalReport::counters(state), "2/1/0/0");
  ASSERT_EQ(state.flaky.size(), 1u);
  EXPECT_EQ(state.flaky[0].descriptor, &checks[0]);
  EXPECT_EQ(state.flaky[0].passed_on, 3u);
  EXPECT_EQ(state.successes.size(), 2u) << "a flaky check is a success as well";
  // Each result adds two journal lines, the log's and then the report's, so entries 0 and 2 are
  // the log lines of the first two checks. Neither mentions the tries.
  EXPECT_EQ(journal->at(0), "log: ok alpha\n");
  EXPECT_EQ(journal->at(2), "log: failed beta\n");
}

TEST_F(EventHandler, AnErrorEndsTheHandlingAtOnce) {
  JournalLogFile* log = add_log_file();
  // The log's report is first in the list, so its error keeps `report` from being called at all.
  log->fail = true;
  auto status = result(0, CheckOutcome::passed(), "x");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind(), platform::ErrorKind::BrokenPipe);
  EXPECT_TRUE(journal->empty()) << "the report is not called after a log error";
  EXPECT_EQ(state.passed, 0u);

  // Now the log succeeds and the second report fails. The error still comes before record_result,
  // so nothing is counted or filed.
  log->fail = false;
  report.fail_on = "result";
  ASSERT_FALSE(result(0, CheckOutcome::failed(), "x").ok());
  EXPECT_EQ(state.failed, 0u) << "a result whose report call failed is not counted";
  EXPECT_TRUE(state.failures.empty());

  report.fail_on = "start";
  // The error of a run start is returned too, though `state.total` has been set by then.
  EXPECT_FALSE(handle_event(event::RunStart{1, std::nullopt}, state, reports()).ok());
}

TEST_F(EventHandler, EveryEventReachesTheReportsInTheirOrderUpToTheFirstError) {
  // A journal of its own for the first report keeps its calls apart from those of `report`.
  test_support::Journal first_journal = std::make_shared<std::vector<std::string>>();
  test_support::JournalReport first(first_journal);
  RunReport* const both[] = {&first, &report};
  ASSERT_TRUE(handle_event(event::RunStart{1, std::nullopt}, state, both).ok());
  ASSERT_TRUE(handle_event(event::CheckResult{CompletedCheck{0, &checks[0], CheckOutcome::passed(),
                                                             std::nullopt, "out"}},
                           state, both)
                  .ok());
  report.fail_on = "check_start";
  EXPECT_FALSE(handle_event(event::CheckStart{&checks[1]}, state, both).ok());
  // This time the first report fails, so the second is never asked. The failing call leaves no
  // line, which is why neither journal shows a timeout.
  first.fail_on = "timeout";
  EXPECT_FALSE(handle_event(event::CheckTimeout{&checks[1]}, state, both).ok());

  const char* const result = "result alpha kind=0 captured=out seen=0/0/0/0";
  EXPECT_THAT(*first_journal, ElementsAre("start 1", result, "check_start beta"))
      << "a report before the failing one has seen the event";
  EXPECT_THAT(*journal, ElementsAre("start 1", result))
      << "both see the state before the result; nothing after an error";
  EXPECT_EQ(state.passed, 1u) << "counted once";

  ASSERT_TRUE(handle_event(event::FilteredOut{4}, state, {}).ok());
  EXPECT_EQ(state.filtered_out, 4u) << "the state is kept without reports";
}

}  // namespace
}  // namespace runner
