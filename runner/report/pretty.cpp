/*
 * Writes the text of a listing or a run to the terminal as its events come in. The name prefix,
 * outcome word, tries note, time and newline of a check are separate writes that together make one
 * line, so their order is fixed. While results arrive the report gathers only times for the
 * slowest line; the closing sections come from the RunState that the caller passes in. A failed
 * write ends the handler at once with its error.
 */
#include "runner/report/pretty.hpp"

#include <string>
#include <utility>

#include "runner/report/console.hpp"
#include "runner/report/format.hpp"
#include "runner/report/outcome_words.hpp"

namespace runner {

using console::put;

PrettyReport::PrettyReport(TerminalWriter& out, ConsoleOptions options)
    : out_(out), options_(std::move(options)) {}

platform::Status<> PrettyReport::on_check_listed(const check::CheckDescriptor& check,
                                                 std::string_view kind_word) {
  return put(out_, console::listing_line(check, kind_word));
}

platform::Status<> PrettyReport::on_listing_finish(const ListingState& state) {
  // An empty listing gets its count line without the blank line above it: 0 and 0 give just "0
  // tests, 0 benchmarks".
  if (state.tests + state.benchmarks > 0) ZL_TRY(put(out_, "\n"));
  const std::string tests = state.tests == 1 ? "1 test" : std::to_string(state.tests) + " tests";
  const std::string benchmarks =
      state.benchmarks == 1 ? "1 benchmark" : std::to_string(state.benchmarks) + " benchmarks";
  return put(out_, tests + ", " + benchmarks + "\n");
}

platform::Status<> PrettyReport::on_run_start(std::uint64_t count,
                                              std::optional<std::uint64_t> shuffle_seed) {
  return put(out_, console::run_start_line(count, shuffle_seed));
}

platform::Status<> PrettyReport::on_check_start(const check::CheckDescriptor& check) {
  // Checks that run side by side would break into each other's open lines, so nothing is written
  // here and on_check_result writes the prefix along with the outcome.
  if (options_.multi_threaded) return {};
  return put(out_, console::name_prefix(check, options_.name_width));
}

platform::Status<> PrettyReport::on_check_timeout(const check::CheckDescriptor& check) {
  return put(out_, console::long_running_line(check));
}

platform::Status<> PrettyReport::on_check_result(const CompletedCheck& completed,
                                                 const RunState& /*state*/) {
  const check::CheckDescriptor& check = *completed.descriptor;
  // An ignored check did not run, so it has no time to rank.
  if (options_.slowest_line && completed.outcome.kind != CheckOutcome::Kind::Ignored) {
    slowest_.add(check.name, total_time(completed));
  }
  if (options_.multi_threaded) ZL_TRY(put(out_, console::name_prefix(check, options_.name_width)));
  ZL_TRY(write_outcome(check, completed.outcome));
  if (completed.tries > 1) ZL_TRY(put(out_, console::tries_note(completed, options_.max_tries)));
  if (options_.time_limits && completed.exec_time) {
    ZL_TRY(write_time(check, *completed.exec_time));
  }
  return put(out_, "\n");
}

platform::Status<> PrettyReport::write_outcome(const check::CheckDescriptor& check,
                                               const CheckOutcome& outcome) {
  const OutcomeWords& words = outcome_words(outcome.kind);
  // The message is joined to the word in one string so that the colour covers both.
  if (outcome.kind == CheckOutcome::Kind::Ignored && check.ignore_message) {
    std::string word(words.console);
    word += ", ";
    word += *check.ignore_message;
    return write_colored(out_, options_.color, word, words.color);
  }
  ZL_TRY(write_colored(out_, options_.color, words.console, words.color));
  if (outcome.kind == CheckOutcome::Kind::Measured) {
    return put(out_, ": " + bench_samples_text(outcome.samples));
  }
  return {};
}

platform::Status<> PrettyReport::write_time(const check::CheckDescriptor& check,
                                            Duration exec_time) {
  const std::string suffix = " <" + check_time_text(exec_time) + ">";
  if (options_.color) {
    const TimeThreshold threshold = options_.time_limits->threshold_for(check.kind);
    // Critical is tested first because a time that reaches it normally reaches warn too. With warn
    // at 10 ms and critical at 20 ms, 20 ms is red, 10 ms yellow and 9.999 ms plain.
    if (exec_time >= threshold.critical) {
      return write_colored(out_, options_.color, suffix, color::kRed);
    }
    if (exec_time >= threshold.warn) {
      return write_colored(out_, options_.color, suffix, color::kYellow);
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
      ZL_TRY(console::write_section(out_, "failures (time limit exceeded)", state.time_failures));
    }
  }
  ZL_TRY(console::write_flaky_section(out_, state.flaky));
  ZL_TRY(console::write_summary(out_, options_.color, state,
                                options_.slowest_line ? slowest_line(slowest_.entries()) : ""));
  // False means that checks failed; a failed write is reported as the error of the Result instead.
  return state.failed == 0;
}

}  // namespace runner
