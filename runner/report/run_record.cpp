/*
 * Turns the events of a run into a RunRecord and supplies the words and times that describe it.
 * The run start stores the total and seed, each notice or result is appended as it arrives, and
 * the run end copies the final counts and marks the record completed. Descriptors are copied out
 * of the events, so the record does not rely on the run keeping them. finish() comes last and
 * hands out a reference to the recorder's own record.
 */
#include "runner/report/run_record.hpp"

#include <cstdio>
#include <utility>

namespace runner {

std::string_view outcome_word(const CheckOutcome& outcome, std::string_view failure_text) {
  switch (outcome.kind) {
    case CheckOutcome::Kind::Passed:
      return "passed";
    case CheckOutcome::Kind::Failed:
    case CheckOutcome::Kind::FailedWithMessage:
      return "failed";
    case CheckOutcome::Kind::Ignored:
      return "ignored";
    case CheckOutcome::Kind::Measured:
      return "measured";
    case CheckOutcome::Kind::TimeLimitExceeded:
      // A check stopped by its time limit says so in its failure text; one
      // that ran to its end over its critical time has none.
      return failure_text.empty() ? "too slow" : "stopped";
  }
  return "failed";
}

// Relies on `tries` being non-empty, which on_check_result ensures by always appending the final
// try.
std::string_view check_word(const RecordedCheck& check) {
  if (check.flaky()) return "flaky";
  return outcome_word(check.outcome, check.tries.back().failure_text);
}

std::string micros(Duration d) {
  const long long ns = d.count();
  // Subtracting in unsigned arithmetic gives the magnitude even of the most negative count, which
  // has no positive signed counterpart. The sign is printed separately, so -1500 ns becomes
  // "-1.500" and -5 ns keeps its sign as "-0.005".
  const unsigned long long magnitude =
      ns < 0 ? 0ULL - static_cast<unsigned long long>(ns) : static_cast<unsigned long long>(ns);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%s%llu.%03llu", ns < 0 ? "-" : "", magnitude / 1000,
                magnitude % 1000);
  return buffer;
}

RunRecorder::RunRecorder(TimePoint origin, std::function<TimePoint()> now) : now_(std::move(now)) {
  record_.origin = origin;
  record_.finished = origin;
}

platform::Status<> RunRecorder::on_run_start(std::uint64_t count,
                                             std::optional<std::uint64_t> shuffle_seed) {
  record_.total = count;
  record_.shuffle_seed = shuffle_seed;
  return {};
}

platform::Status<> RunRecorder::on_check_timeout(const check::CheckDescriptor& check) {
  record_.notices.push_back(RecordedNotice{check, now_()});
  return {};
}

platform::Status<> RunRecorder::on_check_result(const CompletedCheck& completed,
                                                const RunState& /*state*/) {
  RecordedCheck kept{*completed.descriptor, completed.outcome, completed.slot, {}};
  std::uint32_t number = 1;
  // Earlier failed tries go in first, numbered from 1, so the final try ends up at the back, where
  // check_word looks for it.
  for (const FailedTry& failed : completed.failed_tries) {
    kept.tries.push_back(RecordedTry{number++, failed.outcome, failed.started,
                                     failed.elapsed.value_or(Duration::zero()), failed.failure_text,
                                     failed.captured});
  }
  kept.tries.push_back(RecordedTry{completed.tries, completed.outcome, completed.started,
                                   completed.elapsed.value_or(Duration::zero()),
                                   completed.failure_text, completed.captured});
  record_.checks.push_back(std::move(kept));
  return {};
}

platform::Result<bool> RunRecorder::on_run_finish(const RunState& state) {
  record_.passed = state.passed;
  record_.failed = state.failed;
  record_.ignored = state.ignored;
  record_.measured = state.measured;
  record_.filtered_out = state.filtered_out;
  record_.completed = true;
  record_.finished = now_();
  return state.failed == 0;
}

const RunRecord& RunRecorder::finish() {
  // A completed run keeps the end time taken in on_run_finish; otherwise each call moves the end
  // to the current time.
  if (!record_.completed) record_.finished = now_();
  return record_;
}

}  // namespace runner
