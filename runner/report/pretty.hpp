// PrettyReport: the default console form, one line per check with its
// outcome word ("test name ... ok"), optional execution times, the sections
// of captured output at the end of the run and the summary line. Also writes
// listings ("name: test") with their count summary.
#pragma once

#include <cstddef>
#include <optional>

#include "runner/report/report.hpp"
#include "runner/term/terminal_writer.hpp"

namespace runner {

class PrettyReport : public RunReport {
 public:
  // `color`: the colour decision of the run; `time_limits`: present when
  // times are reported or enforced; `name_width`: the width benchmark names
  // are filled to; `multi_threaded`: more than one worker, so the name prefix
  // waits for the result.
  PrettyReport(TerminalWriter& out, bool color, std::optional<TimeLimitOptions> time_limits,
               std::size_t name_width, bool multi_threaded);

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
  platform::Status<> write_outcome(const check::CheckDescriptor& check,
                                   const CheckOutcome& outcome);
  platform::Status<> write_time(const check::CheckDescriptor& check, Duration exec_time);

  TerminalWriter& out_;
  bool color_;
  std::optional<TimeLimitOptions> time_limits_;
  std::size_t name_width_;
  bool multi_threaded_;
};

}  // namespace runner
