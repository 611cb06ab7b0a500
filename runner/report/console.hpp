// Pieces shared by the two console forms (PrettyReport and TerseReport): the
// texts of the run start, name prefix, long-running and listing lines, the
// end-of-run sections and the summary line. Every write is followed by a
// flush so that each piece shows at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/public_names.hpp"
#include "runner/model/run_state.hpp"
#include "runner/term/terminal_writer.hpp"
#include "zelvane/platform/result.hpp"

namespace runner::console {

// put writes `text` and flushes.
platform::Status<> put(TerminalWriter& out, std::string_view text);

// run_start_line: "\nrunning 3 tests\n", with " (shuffle seed: N)" before the
// line feed for a shuffled run.
std::string run_start_line(std::uint64_t count, std::optional<std::uint64_t> shuffle_seed);

// name_prefix: "test {name} ... ", or "test {name} - should panic ... " for a
// check that is not ignored and is expected to fail. Benchmark names are
// filled with spaces up to `name_width` bytes.
std::string name_prefix(const check::CheckDescriptor& check, std::size_t name_width);

// long_running_line: "test {name} has been running for over 60 seconds\n".
std::string long_running_line(const check::CheckDescriptor& check);

// listing_line: "{name}: {kind}\n".
std::string listing_line(const check::CheckDescriptor& check, std::string_view kind_word);

// write_section writes the section titled `title` over `entries`: the title,
// the captured output blocks (decoded with U+FFFD replacement) of the entries
// that have output, the title again and the sorted names.
platform::Status<> write_section(TerminalWriter& out, std::string_view title,
                                 const std::vector<ReportedCheck>& entries);

// tries_note: what follows the outcome word of a check tried more than once,
// " (flaky: passed on try T of M)" for a pass and " (T tries)" for a failure,
// M being `max_tries` (at least T); empty for a check tried once.
std::string tries_note(const CompletedCheck& completed, std::uint32_t max_tries);

// write_flaky_section writes, when `flaky` is not empty, the section of the
// checks that passed on a later try: "\nflaky:\n" and a line per check,
// "    {name} (try T)", in name order.
platform::Status<> write_flaky_section(TerminalWriter& out, const std::vector<FlakyCheck>& flaky);

// write_summary writes "\ntest result: ", the coloured "ok" or "FAILED", the
// counts and the run time, "\n", `line_after` and "\n".
platform::Status<> write_summary(TerminalWriter& out, bool color, const RunState& state,
                                 std::string_view line_after = {});

}  // namespace runner::console
