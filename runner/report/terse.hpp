// TerseReport: the compact console form. Each result is one mark ("." for a
// pass, "i" for an ignored check) on lines of at most 87 marks ending in a
// progress suffix (" 87/200"); a failure stands on a line of its own. The run
// ends with the same sections and summary line as PrettyReport, the section
// of checks that passed on a later try included (their mark is "." like any
// pass, so the section is where a terse run shows them). Listings
// write one line per entry and no summary.
#pragma once

#include <cstdint>

#include "runner/report/report.hpp"
#include "runner/term/terminal_writer.hpp"

namespace runner {

class TerseReport : public RunReport {
 public:
  // options.time_limits is not used: this form shows no times.
  TerseReport(TerminalWriter& out, ConsoleOptions options);

  platform::Status<> on_check_listed(const check::CheckDescriptor& check,
                                     std::string_view kind_word) override;
  platform::Status<> on_run_start(std::uint64_t count,
                                  std::optional<std::uint64_t> shuffle_seed) override;
  platform::Status<> on_check_start(const check::CheckDescriptor& check) override;
  platform::Status<> on_check_timeout(const check::CheckDescriptor& check) override;
  platform::Status<> on_check_result(const CompletedCheck& completed,
                                     const RunState& state) override;
  platform::Result<bool> on_run_finish(const RunState& state) override;

 private:
  // Marks per line before the progress suffix.
  static constexpr std::uint64_t kLineMarks = 87;

  platform::Status<> write_mark(std::string_view mark, TerminalColor mark_color);
  platform::Status<> write_progress();

  TerminalWriter& out_;
  ConsoleOptions options_;
  std::uint64_t reported_ = 0;
  std::uint64_t column_ = 0;
  std::uint64_t expected_total_ = 0;
};

}  // namespace runner
