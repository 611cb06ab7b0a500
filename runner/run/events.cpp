/*
 * Dispatches each run event on its type and passes it to the reports, keeping the run state in
 * step. Filter and run-start events write their counts into the state, check-start and timeout
 * events go to the reports alone, and a result passes through handle_result, which lets the
 * reports read it before record_result takes its captured text. ZL_TRY returns at the first error,
 * so the steps after it are skipped.
 */
#include "runner/run/events.hpp"

#include <type_traits>
#include <utility>
#include <variant>

namespace runner {

namespace {

// each_report calls `call` on every report in order, up to the first error.
template <class Call>
platform::Status<> each_report(std::span<RunReport* const> reports, Call&& call) {
  for (RunReport* report : reports) ZL_TRY(call(*report));
  return {};
}

platform::Status<> handle_result(CompletedCheck completed, RunState& state,
                                 std::span<RunReport* const> reports) {
  // The reports must come first: the next step moves the captured text out of `completed` and
  // raises the counters they read. An empty span succeeds, so the result is still counted.
  ZL_TRY(each_report(reports, [&](RunReport& r) { return r.on_check_result(completed, state); }));
  record_result(state, *completed.descriptor, completed.outcome, std::move(completed.captured),
                completed.tries);
  return {};
}

}  // namespace

void record_result(RunState& state, const check::CheckDescriptor& check,
                   const CheckOutcome& outcome, std::string captured, std::uint32_t tries) {
  ReportedCheck entry{&check, std::move(captured)};
  switch (outcome.kind) {
    case CheckOutcome::Kind::Passed:
      ++state.passed;
      // `tries` includes the first one, so 1 is a plain pass, while 3 files a FlakyCheck with 3
      // beside the success.
      if (tries > 1) state.flaky.push_back(FlakyCheck{&check, tries});
      state.successes.push_back(std::move(entry));
      break;
    case CheckOutcome::Kind::Failed:
      ++state.failed;
      state.failures.push_back(std::move(entry));
      break;
    case CheckOutcome::Kind::FailedWithMessage:
      ++state.failed;
      entry.captured += "note: ";
      entry.captured += outcome.message;
      state.failures.push_back(std::move(entry));
      break;
    case CheckOutcome::Kind::Ignored:
      ++state.ignored;
      state.ignores.push_back(std::move(entry));
      break;
    case CheckOutcome::Kind::Measured:
      ++state.measured;
      // A measurement is only counted; `entry` and its captured text are dropped.
      break;
    case CheckOutcome::Kind::TimeLimitExceeded:
      // Counted in `failed` but filed apart, so `failures` can be shorter than `failed`.
      ++state.failed;
      state.time_failures.push_back(std::move(entry));
      break;
  }
}

platform::Status<> handle_event(RunEvent event, RunState& state,
                                std::span<RunReport* const> reports) {
  return std::visit(
      [&](auto&& e) -> platform::Status<> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, event::FilteredOut>) {
          state.filtered_out = e.count;
          return {};
        } else if constexpr (std::is_same_v<E, event::RunStart>) {
          // Set before the reports are called, so the total stays set even when one of them fails.
          state.total = e.count;
          return each_report(reports,
                             [&](RunReport& r) { return r.on_run_start(e.count, e.shuffle_seed); });
        } else if constexpr (std::is_same_v<E, event::CheckStart>) {
          return each_report(reports,
                             [&](RunReport& r) { return r.on_check_start(*e.descriptor); });
        } else if constexpr (std::is_same_v<E, event::CheckTimeout>) {
          return each_report(reports,
                             [&](RunReport& r) { return r.on_check_timeout(*e.descriptor); });
        } else {
          return handle_result(std::move(e.completed), state, reports);
        }
      },
      std::move(event));
}

}  // namespace runner
