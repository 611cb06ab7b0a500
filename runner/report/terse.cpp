#include "runner/report/terse.hpp"

#include <string>

#include "runner/report/console.hpp"
#include "runner/report/format.hpp"

namespace runner {

using console::put;

TerseReport::TerseReport(TerminalWriter& out, bool color, std::size_t name_width,
                         bool multi_threaded)
    : out_(out), color_(color), name_width_(name_width), multi_threaded_(multi_threaded) {}

platform::Status<> TerseReport::on_listing_start() { return {}; }

platform::Status<> TerseReport::on_check_listed(const check::CheckDescriptor& check,
                                                std::string_view kind_word) {
  return put(out_, console::listing_line(check, kind_word));
}

platform::Status<> TerseReport::on_listing_finish(const ListingState& /*state*/) { return {}; }

platform::Status<> TerseReport::on_run_start(std::uint64_t count,
                                             std::optional<std::uint64_t> shuffle_seed) {
  expected_total_ = count;
  return put(out_, console::run_start_line(count, shuffle_seed));
}

platform::Status<> TerseReport::on_check_start(const check::CheckDescriptor& check) {
  if (multi_threaded_ || !check.is_benchmark()) return {};
  return put(out_, console::name_prefix(check, name_width_));
}

platform::Status<> TerseReport::on_check_timeout(const check::CheckDescriptor& check) {
  return put(out_, console::long_running_line(check));
}

platform::Status<> TerseReport::on_check_result(const check::CheckDescriptor& check,
                                                const CheckOutcome& outcome,
                                                std::optional<Duration> /*exec_time*/,
                                                std::string_view /*captured*/,
                                                const RunState& /*state*/) {
  switch (outcome.kind) {
    case CheckOutcome::Kind::Passed:
      return write_mark(".", color::kGreen);
    case CheckOutcome::Kind::Ignored:
      return write_mark("i", color::kYellow);
    case CheckOutcome::Kind::Failed:
    case CheckOutcome::Kind::FailedWithMessage:
    case CheckOutcome::Kind::TimeLimitExceeded: {
      if (column_ != 0) ZL_TRY(write_progress());
      ++reported_;
      std::string head(check.name);
      head += " --- ";
      ZL_TRY(put(out_, head));
      ZL_TRY(write_colored(out_, color_, "FAILED", color::kRed));
      return put(out_, "\n");
    }
    case CheckOutcome::Kind::Measured:
      if (multi_threaded_) ZL_TRY(put(out_, console::name_prefix(check, name_width_)));
      ZL_TRY(write_colored(out_, color_, "bench", color::kCyan));
      return put(out_, ": " + bench_samples_text(outcome.samples) + "\n");
  }
  return {};
}

platform::Status<> TerseReport::write_mark(std::string_view mark, TerminalColor mark_color) {
  ZL_TRY(write_colored(out_, color_, mark, mark_color));
  ++reported_;
  ++column_;
  if (column_ % (kLineMarks + 1) == kLineMarks) return write_progress();
  return {};
}

platform::Status<> TerseReport::write_progress() {
  column_ = 0;
  return put(out_, " " + std::to_string(reported_) + "/" + std::to_string(expected_total_) +
                       "\n");
}

platform::Result<bool> TerseReport::on_run_finish(const RunState& state) {
  if (state.show_output) ZL_TRY(console::write_section(out_, "successes", state.successes));
  if (state.failed != 0) ZL_TRY(console::write_section(out_, "failures", state.failures));
  ZL_TRY(console::write_summary(out_, color_, state));
  if (expected_total_ == 1 && state.ignores.size() == 1) {
    const check::CheckDescriptor& only = *state.ignores.front().descriptor;
    if (only.ignore_message) {
      std::string note = "test: ";
      note += only.name;
      note += ", ignore_message: ";
      note += *only.ignore_message;
      note += "\n\n";
      ZL_TRY(put(out_, note));
    }
  }
  return state.failed == 0;
}

}  // namespace runner
