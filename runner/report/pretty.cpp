#include "runner/report/pretty.hpp"

#include <string>

#include "runner/report/console.hpp"
#include "runner/report/format.hpp"

namespace runner {

using console::put;

PrettyReport::PrettyReport(TerminalWriter& out, bool color,
                           std::optional<TimeLimitOptions> time_limits, std::size_t name_width,
                           bool multi_threaded)
    : out_(out),
      color_(color),
      time_limits_(time_limits),
      name_width_(name_width),
      multi_threaded_(multi_threaded) {}

platform::Status<> PrettyReport::on_listing_start() { return {}; }

platform::Status<> PrettyReport::on_check_listed(const check::CheckDescriptor& check,
                                                 std::string_view kind_word) {
  return put(out_, console::listing_line(check, kind_word));
}

platform::Status<> PrettyReport::on_listing_finish(const ListingState& state) {
  if (state.tests + state.benchmarks > 0) ZL_TRY(put(out_, "\n"));
  const std::string tests =
      state.tests == 1 ? "1 test" : std::to_string(state.tests) + " tests";
  const std::string benchmarks =
      state.benchmarks == 1 ? "1 benchmark" : std::to_string(state.benchmarks) + " benchmarks";
  return put(out_, tests + ", " + benchmarks + "\n");
}

platform::Status<> PrettyReport::on_run_start(std::uint64_t count,
                                              std::optional<std::uint64_t> shuffle_seed) {
  return put(out_, console::run_start_line(count, shuffle_seed));
}

platform::Status<> PrettyReport::on_check_start(const check::CheckDescriptor& check) {
  if (multi_threaded_) return {};
  return put(out_, console::name_prefix(check, name_width_));
}

platform::Status<> PrettyReport::on_check_timeout(const check::CheckDescriptor& check) {
  return put(out_, console::long_running_line(check));
}

platform::Status<> PrettyReport::on_check_result(const check::CheckDescriptor& check,
                                                 const CheckOutcome& outcome,
                                                 std::optional<Duration> exec_time,
                                                 std::string_view /*captured*/,
                                                 const RunState& /*state*/) {
  if (multi_threaded_) ZL_TRY(put(out_, console::name_prefix(check, name_width_)));
  ZL_TRY(write_outcome(check, outcome));
  if (time_limits_ && exec_time) ZL_TRY(write_time(check, *exec_time));
  return put(out_, "\n");
}

platform::Status<> PrettyReport::write_outcome(const check::CheckDescriptor& check,
                                               const CheckOutcome& outcome) {
  switch (outcome.kind) {
    case CheckOutcome::Kind::Passed:
      return write_colored(out_, color_, "ok", color::kGreen);
    case CheckOutcome::Kind::Failed:
    case CheckOutcome::Kind::FailedWithMessage:
      return write_colored(out_, color_, "FAILED", color::kRed);
    case CheckOutcome::Kind::TimeLimitExceeded:
      return write_colored(out_, color_, "FAILED (time limit exceeded)", color::kRed);
    case CheckOutcome::Kind::Ignored: {
      std::string word = "ignored";
      if (check.ignore_message) {
        word += ", ";
        word += *check.ignore_message;
      }
      return write_colored(out_, color_, word, color::kYellow);
    }
    case CheckOutcome::Kind::Measured:
      ZL_TRY(write_colored(out_, color_, "bench", color::kCyan));
      return put(out_, ": " + bench_samples_text(outcome.samples));
  }
  return {};
}

platform::Status<> PrettyReport::write_time(const check::CheckDescriptor& check,
                                            Duration exec_time) {
  const std::string suffix = " <" + check_time_text(exec_time) + ">";
  if (color_) {
    const TimeThreshold threshold = time_limits_->threshold_for(check.kind);
    if (exec_time >= threshold.critical) {
      return write_colored(out_, color_, suffix, color::kRed);
    }
    if (exec_time >= threshold.warn) {
      return write_colored(out_, color_, suffix, color::kYellow);
    }
  }
  return put(out_, suffix);
}

platform::Result<bool> PrettyReport::on_run_finish(const RunState& state) {
  if (state.show_output) ZL_TRY(console::write_section(out_, "successes", state.successes));
  if (state.failed != 0) {
    if (!state.failures.empty()) {
      ZL_TRY(console::write_section(out_, "failures", state.failures));
    }
    if (!state.time_failures.empty()) {
      ZL_TRY(console::write_section(out_, "failures (time limit exceeded)",
                                    state.time_failures));
    }
  }
  ZL_TRY(console::write_summary(out_, color_, state));
  return state.failed == 0;
}

}  // namespace runner
