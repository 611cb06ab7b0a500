#include "runner/run/events.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "runner/report/format.hpp"

namespace runner {

namespace {

platform::Status<> handle_result(CompletedCheck completed, RunState& state, RunReport& report) {
  const check::CheckDescriptor& check = *completed.descriptor;
  if (state.log_file) {
    ZL_TRY(state.log_file->write_all(log_line(check, completed.outcome, completed.exec_time)));
  }
  ZL_TRY(report.on_check_result(check, completed.outcome, completed.exec_time, completed.captured,
                                state));

  record_result(state, check, completed.outcome, std::move(completed.captured));
  return {};
}

}  // namespace

platform::Status<> handle_event(RunEvent event, RunState& state, RunReport& report) {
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
          return handle_result(std::move(e.completed), state, report);
        }
      },
      std::move(event));
}

}  // namespace runner
