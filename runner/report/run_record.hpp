// RunRecorder: a report that keeps what the pictures of a run (the trace
// file and the HTML report) show: every result with its tries, their start
// times and worker slots, the long-running notices with their times, and the
// counts at the end. It writes nothing; the pictures are made from its
// RunRecord after the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/public_names.hpp"
#include "runner/model/outcome.hpp"
#include "runner/report/report.hpp"

namespace runner {

// RecordedTry: one try of a check, in the order they ran.
struct RecordedTry {
  std::uint32_t number = 1;  // from 1
  CheckOutcome outcome;
  // started: absent for a try that never ran (an ignored check).
  std::optional<TimePoint> started;
  Duration elapsed{};
  std::string failure_text;
  std::string captured;  // bytes, not necessarily valid UTF-8
};

// RecordedCheck: one result. `check` is a copy of the descriptor (the run's
// own copies are gone when the pictures are made).
struct RecordedCheck {
  check::CheckDescriptor check;
  CheckOutcome outcome;  // the last try's
  std::size_t slot = 0;
  std::vector<RecordedTry> tries;  // at least one

  bool flaky() const { return tries.size() > 1 && outcome.kind == CheckOutcome::Kind::Passed; }
};

// RecordedNotice: the long-running notice of a check and when it came.
struct RecordedNotice {
  check::CheckDescriptor check;
  TimePoint at;
};

struct RunRecord {
  TimePoint origin;    // the run's start
  TimePoint finished;  // the run's end (the last event seen until finish())
  std::uint64_t total = 0;
  std::optional<std::uint64_t> shuffle_seed;
  std::vector<RecordedCheck> checks;  // in result order
  std::vector<RecordedNotice> notices;
  // The counts of the run's end; all 0 when the run did not get there.
  std::uint64_t passed = 0;
  std::uint64_t failed = 0;
  std::uint64_t ignored = 0;
  std::uint64_t measured = 0;
  std::uint64_t filtered_out = 0;
  bool completed = false;  // the run reached its end
};

// outcome_word: the outcome of one try in one plain word or two, as the
// pictures show it: "passed", "failed", "stopped" (ended by the check time
// limit), "too slow" (over its critical time), "ignored", "measured".
std::string_view outcome_word(const CheckOutcome& outcome, std::string_view failure_text);

// check_word: outcome_word of a check's last try, but "flaky" for a check
// that passed after a failed try.
std::string_view check_word(const RecordedCheck& check);

// micros: a duration in microseconds with three decimals ("1234.567").
std::string micros(Duration d);

// RunRecorder keeps a RunRecord. `origin` is the run's start on the
// monotonic clock; `now` reads that clock when a notice comes and when the
// run ends.
class RunRecorder : public RunReport {
 public:
  explicit RunRecorder(TimePoint origin, std::function<TimePoint()> now);

  platform::Status<> on_run_start(std::uint64_t count,
                                  std::optional<std::uint64_t> shuffle_seed) override;
  platform::Status<> on_check_timeout(const check::CheckDescriptor& check) override;
  platform::Status<> on_check_result(const CompletedCheck& completed,
                                     const RunState& state) override;
  platform::Result<bool> on_run_finish(const RunState& state) override;

  // finish: the record, its end set to now when the run did not reach its
  // end (an I/O error stopped it).
  const RunRecord& finish();

 private:
  std::function<TimePoint()> now_;
  RunRecord record_;
};

}  // namespace runner
