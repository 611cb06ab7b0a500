/*
 * Writes a run in compact form: a short mark for an outcome that has one, and fuller text for
 * measurements and failures. Marks share a line until it is full or a failure interrupts it, and
 * then a progress tally ends it. `column_` tracks the marks on the open line and `reported_` the
 * results in the tally, whose total on_run_start must set first.
 */
#include "runner/report/terse.hpp"

#include <string>
#include <utility>

#include "runner/report/console.hpp"
#include "runner/report/format.hpp"
#include "runner/report/outcome_words.hpp"

namespace runner {

using console::put;

TerseReport::TerseReport(TerminalWriter& out, ConsoleOptions options)
    : out_(out), options_(std::move(options)) {}

platform::Status<> TerseReport::on_check_listed(const check::CheckDescriptor& check,
                                                std::string_view kind_word) {
  return put(out_, console::listing_line(check, kind_word));
}

platform::Status<> TerseReport::on_run_start(std::uint64_t count,
                                             std::optional<std::uint64_t> shuffle_seed) {
  expected_total_ = count;
  return put(out_, console::run_start_line(count, shuffle_seed));
}

platform::Status<> TerseReport::on_check_start(const check::CheckDescriptor& check) {
  // With one worker, a benchmark's name is written now and its result later completes the line.
  // With several, the name waits for on_check_result so that other checks' output cannot come
  // between the two.
  if (options_.multi_threaded || !check.is_benchmark()) return {};
  return put(out_, console::name_prefix(check, options_.name_width));
}

platform::Status<> TerseReport::on_check_timeout(const check::CheckDescriptor& check) {
  return put(out_, console::long_running_line(check));
}

platform::Status<> TerseReport::on_check_result(const CompletedCheck& completed,
                                                const RunState& /*state*/) {
  const check::CheckDescriptor& check = *completed.descriptor;
  const CheckOutcome& outcome = completed.outcome;
  const OutcomeWords& words = outcome_words(outcome.kind);
  // Outcomes with a mark are finished here; what remains is either a measurement or a failure.
  if (!words.terse_mark.empty()) return write_mark(words.terse_mark, words.color);
  if (outcome.kind == CheckOutcome::Kind::Measured) {
    if (options_.multi_threaded) {
      ZL_TRY(put(out_, console::name_prefix(check, options_.name_width)));
    }
    ZL_TRY(write_colored(out_, options_.color, words.console, words.color));
    return put(out_, ": " + bench_samples_text(outcome.samples) + "\n");
  }
  // A failure stands on a line of its own, with the plain failure word of
  // every failing outcome.
  const OutcomeWords& failed = outcome_words(CheckOutcome::Kind::Failed);
  // Closes an open line of marks before this failure is counted, so the tally covers only what is
  // already shown: after 3 marks in a run of 10 it reads " 3/10", and the failure follows on its
  // own line.
  if (column_ != 0) ZL_TRY(write_progress());
  ++reported_;
  std::string head(check.name);
  head += " --- ";
  ZL_TRY(put(out_, head));
  ZL_TRY(write_colored(out_, options_.color, failed.console, failed.color));
  return put(out_, "\n");
}

platform::Status<> TerseReport::write_mark(std::string_view mark, TerminalColor mark_color) {
  ZL_TRY(write_colored(out_, options_.color, mark, mark_color));
  ++reported_;
  ++column_;
  // write_progress sets `column_` back to 0, so this holds once per kLineMarks marks in a row, and
  // a failure in between starts the count again.
  if (column_ % (kLineMarks + 1) == kLineMarks) return write_progress();
  return {};
}

platform::Status<> TerseReport::write_progress() {
  column_ = 0;
  return put(out_, " " + std::to_string(reported_) + "/" + std::to_string(expected_total_) + "\n");
}

platform::Result<bool> TerseReport::on_run_finish(const RunState& state) {
  if (state.show_output) ZL_TRY(console::write_section(out_, "successes", state.successes));
  if (state.failed != 0) ZL_TRY(console::write_section(out_, "failures", state.failures));
  ZL_TRY(console::write_flaky_section(out_, state.flaky));
  ZL_TRY(console::write_summary(out_, options_.color, state));
  // The reason for ignoring is printed after the summary only when the run consisted of a single
  // check, that check was ignored and it carries a message.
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
