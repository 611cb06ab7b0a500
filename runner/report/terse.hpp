// TerseReport: the compact console form. Each result is one mark ("." for a
// pass, "i" for an ignored check) on lines of at most 87 marks ending in a
// progress suffix (" 87/200"); a failure stands on a line of its own. The run
// ends with the same sections and summary line as PrettyReport. Listings
// write one line per entry and no summary.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/report/report.hpp"
#include "runner/term/terminal_writer.hpp"

namespace runner {

class TerseReport : public RunReport {
 public:
  // `color`: the colour decision of the run; `name_width`: the width
  // benchmark names are filled to; `multi_threaded`: more than one worker.
  TerseReport(TerminalWriter& out, bool color, std::size_t name_width, bool multi_threaded);

  platform::Status<> on_listing_start() override;
  platform::Status<> on_check_listed(const check::CheckDescriptor& check,
                                     std::string_view kind_word) override;
  platform::Status<> on_listing_finish(const ListingState& state) override;
  platform::Status<> on_run_start(std::uint64_t count,
                                  std::optional<std::uint64_t> shuffle_seed) override;
  platform::Status<> on_check_start(const check::CheckDescriptor& check) override;
  platform::Status<> on_check_timeout(const check::CheckDescriptor& check) override;
  platform::Status<> on_check_result(const check::CheckDescriptor& check,
                                     const CheckOutcome& outcome,
                                     std::optional<Duration> exec_time, std::string_view captured,
                                     const RunState& state) override;
  platform::Result<bool> on_run_finish(const RunState& state) override;

 private:
  // Marks per line before the progress suffix.
  static constexpr std::uint64_t kLineMarks = 87;

  platform::Status<> write_mark(std::string_view mark, TerminalColor mark_color);
  platform::Status<> write_progress();

  TerminalWriter& out_;
  bool color_;
  std::size_t name_width_;
  bool multi_threaded_;
  std::uint64_t reported_ = 0;
  std::uint64_t column_ = 0;
  std::uint64_t expected_total_ = 0;
};

}  // namespace runner
