/*
 * Builds console text as plain strings and sends finished pieces to the terminal, mostly through
 * put, which pairs one write with one flush. The line builders work from a descriptor and touch no
 * stream, so a caller can combine their text before writing it. The write_ functions stop at the
 * first failing status and pass it on, leaving the later pieces unwritten. Nothing is remembered
 * between calls, so the order of sections on screen is the caller's order of calls.
 */
#include "runner/report/console.hpp"

#include <algorithm>

#include "runner/report/format.hpp"
#include "text/utf8.hpp"

namespace runner::console {

platform::Status<> put(TerminalWriter& out, std::string_view text) {
  // A failed write returns here, so the flush is not attempted after it.
  ZL_TRY(out.write(text));
  return out.flush();
}

std::string run_start_line(std::uint64_t count, std::optional<std::uint64_t> shuffle_seed) {
  std::string line = "\nrunning " + std::to_string(count) + (count == 1 ? " test" : " tests");
  if (shuffle_seed) line += " (shuffle seed: " + std::to_string(*shuffle_seed) + ")";
  line += '\n';
  return line;
}

std::string name_prefix(const check::CheckDescriptor& check, std::size_t name_width) {
  std::string prefix = "test ";
  prefix += check.name;
  // The size test also guards the unsigned subtraction below, which would wrap for a name longer
  // than the width. A 5-byte name with width 8 gets 3 spaces.
  if (check.is_benchmark() && check.name.size() < name_width) {
    prefix.append(name_width - check.name.size(), ' ');
  }
  const bool should_panic =
      !check.ignore && check.expected_failure.mode != check::ExpectedFailure::Mode::No;
  if (should_panic) prefix += " - should panic";
  prefix += " ... ";
  return prefix;
}

std::string long_running_line(const check::CheckDescriptor& check) {
  std::string line = "test ";
  line += check.name;
  line += " has been running for over 60 seconds\n";
  return line;
}

std::string listing_line(const check::CheckDescriptor& check, std::string_view kind_word) {
  std::string line(check.name);
  line += ": ";
  line += kind_word;
  line += '\n';
  return line;
}

platform::Status<> write_section(TerminalWriter& out, std::string_view title,
                                 const std::vector<ReportedCheck>& entries) {
  std::string heading = "\n";
  heading += title;
  heading += ":\n";
  ZL_TRY(put(out, heading));

  // Blocks are gathered before anything is written, so the separating blank line appears only when
  // some entry has output.
  std::string blocks;
  for (const ReportedCheck& entry : entries) {
    if (entry.captured.empty()) continue;
    blocks += "---- ";
    blocks += entry.descriptor->name;
    blocks += " stdout ----\n";
    blocks += text::decode_lossy(entry.captured);
    blocks += '\n';
  }
  if (!blocks.empty()) {
    ZL_TRY(put(out, "\n"));
    ZL_TRY(put(out, blocks));
  }

  ZL_TRY(put(out, heading));
  std::vector<std::string_view> names;
  names.reserve(entries.size());
  // The views borrow the descriptors' names, so sorting them copies no text and leaves the entries
  // in their own order.
  for (const ReportedCheck& entry : entries) names.push_back(entry.descriptor->name);
  std::sort(names.begin(), names.end());
  for (std::string_view name : names) {
    std::string line = "    ";
    line += name;
    line += '\n';
    ZL_TRY(put(out, line));
  }
  return {};
}

std::string tries_note(const CompletedCheck& completed, std::uint32_t max_tries) {
  if (completed.tries <= 1) return {};
  const std::string tries = std::to_string(completed.tries);
  if (completed.outcome.kind == CheckOutcome::Kind::Passed) {
    // Keeps the total from falling below the try that passed: try 3 with max_tries 1 reads "3 of
    // 3".
    const std::uint32_t most = std::max(max_tries, completed.tries);
    return " (flaky: passed on try " + tries + " of " + std::to_string(most) + ")";
  }
  if (completed.outcome.is_failure()) return " (" + tries + " tries)";
  // Reached after several tries by an outcome that is neither a pass nor a failure; it gets no
  // note.
  return {};
}

platform::Status<> write_flaky_section(TerminalWriter& out, const std::vector<FlakyCheck>& flaky) {
  if (flaky.empty()) return {};
  // The caller's list is const, so a copy is sorted. The stable sort keeps checks of equal name in
  // their given order.
  std::vector<FlakyCheck> sorted = flaky;
  std::stable_sort(sorted.begin(), sorted.end(), [](const FlakyCheck& a, const FlakyCheck& b) {
    return a.descriptor->name < b.descriptor->name;
  });
  std::string text = "\nflaky:\n";
  for (const FlakyCheck& entry : sorted) {
    text += "    ";
    text += entry.descriptor->name;
    text += " (try " + std::to_string(entry.passed_on) + ")\n";
  }
  return put(out, text);
}

platform::Status<> write_summary(TerminalWriter& out, bool color, const RunState& state,
                                 std::string_view line_after) {
  ZL_TRY(put(out, "\ntest result: "));
  // The failed count alone picks the word, so a run of no checks with no failures reads "ok".
  if (state.failed == 0) {
    ZL_TRY(write_colored(out, color, "ok", color::kGreen));
  } else {
    ZL_TRY(write_colored(out, color, "FAILED", color::kRed));
  }
  std::string rest = ". " + std::to_string(state.passed) + " passed; " +
                     std::to_string(state.failed) + " failed; " + std::to_string(state.ignored) +
                     " ignored; " + std::to_string(state.measured) + " measured; " +
                     std::to_string(state.filtered_out) + " filtered out; finished in " +
                     run_time_text(state.run_time.value_or(Duration::zero())) + "\n";
  // With the default empty line_after, the summary ends in one blank line.
  rest += line_after;
  rest += "\n";
  return put(out, rest);
}

}  // namespace runner::console
