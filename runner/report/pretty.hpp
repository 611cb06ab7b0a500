// PrettyReport: the default console form, one line per check with its
// outcome word ("test name ... ok"), optional execution times, the sections
// of captured output at the end of the run and the summary line. A check
// tried more than once gets a note after its outcome word ("ok (flaky: passed
// on try 2 of 3)", "FAILED (3 tries)"), and the checks that passed on a later
// try are listed in a section "flaky:" before the summary. Also writes
// listings ("name: test") with their count summary. With the slowest line
// asked for, the summary line is followed by "slowest: ..." naming the three
// slowest checks that ran.
#pragma once

#include "runner/report/report.hpp"
#include "runner/report/slowest.hpp"
#include "runner/term/terminal_writer.hpp"

namespace runner {

class PrettyReport : public RunReport {
 public:
  PrettyReport(TerminalWriter& out, ConsoleOptions options);

  platform::Status<> on_check_listed(const check::CheckDescriptor& check,
                                     std::string_view kind_word) override;
  platform::Status<> on_listing_finish(const ListingState& state) override;
  platform::Status<> on_run_start(std::uint64_t count,
                                  std::optional<std::uint64_t> shuffle_seed) override;
  platform::Status<> on_check_start(const check::CheckDescriptor& check) override;
  platform::Status<> on_check_timeout(const check::CheckDescriptor& check) override;
  platform::Status<> on_check_result(const CompletedCheck& completed,
                                     const RunState& state) override;
  platform::Result<bool> on_run_finish(const RunState& state) override;

 private:
  platform::Status<> write_outcome(const check::CheckDescriptor& check,
                                   const CheckOutcome& outcome);
  platform::Status<> write_time(const check::CheckDescriptor& check, Duration exec_time);

  TerminalWriter& out_;
  ConsoleOptions options_;
  SlowestChecks slowest_{3};
};

}  // namespace runner
