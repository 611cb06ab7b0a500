#include "runner/run/events.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "runner/report/format.hpp"

namespace runner {

namespace {

platform::Status<> handle_result(CompletedCheck completed, RunState& state, RunReport& report,
                                 platform::OutputFile* log) {
  const check::CheckDescriptor& check = *completed.descriptor;
  if (log != nullptr) {
    ZL_TRY(log->write_all(log_line(check, completed.outcome, completed.exec_time)));
  }
  ZL_TRY(report.on_check_result(completed, state));

  record_result(state, check, completed.outcome, std::move(completed.captured));
  return {};
}

}  // namespace

void record_result(RunState& state, const check::CheckDescriptor& check,
                   const CheckOutcome& outcome, std::string captured) {
  ReportedCheck entry{&check, std::move(captured)};
  switch (outcome.kind) {
    case CheckOutcome::Kind::Passed:
      ++state.passed;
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
      break;
    case CheckOutcome::Kind::TimeLimitExceeded:
      ++state.failed;
      state.time_failures.push_back(std::move(entry));
      break;
  }
}

platform::Status<> handle_event(RunEvent event, RunState& state, RunReport& report,
                                platform::OutputFile* log) {
  return std::visit(
      [&](auto&& e) -> platform::Status<> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, event::FilteredOut>) {
          state.filtered_out = e.count;
          return {};
        } else if constexpr (std::is_same_v<E, event::RunStart>) {
          state.total = e.count;
          return report.on_run_start(e.count, e.shuffle_seed);
        } else if constexpr (std::is_same_v<E, event::CheckStart>) {
          return report.on_check_start(*e.descriptor);
        } else if constexpr (std::is_same_v<E, event::CheckTimeout>) {
          return report.on_check_timeout(*e.descriptor);
        } else {
          return handle_result(std::move(e.completed), state, report, log);
        }
      },
      std::move(event));
}

}  // namespace runner
