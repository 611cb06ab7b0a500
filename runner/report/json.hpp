// JsonReport: the machine-readable event stream, one JSON object per line and
// per report operation ("{ \"type\": \"suite\", \"event\": \"started\", ... }").
// Members stand in a fixed order, optional ones are left out when absent, and
// every line is built in memory and handed to the output in one write. A
// test tried more than once ends its result line with "tries" (preceded by
// "flaky": true when it passed on a later try).
#pragma once

#include <string>
#include <string_view>

#include "runner/report/report.hpp"
#include "runner/term/terminal_writer.hpp"

namespace runner {

// json_escape copies `text` byte by byte, writing the control bytes 0x00 to
// 0x1F and 0x7F, the double quote and the backslash as JSON escapes (\b \t \n
// \f \r where they exist, else \u00XX with lowercase hex). Every other byte,
// the slash and the bytes of multi-byte UTF-8 sequences included, is copied.
std::string json_escape(std::string_view text);

class JsonReport : public RunReport {
 public:
  explicit JsonReport(TerminalWriter& out);

  platform::Status<> on_listing_start() override;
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
  platform::Status<> emit(const std::string& line);

  TerminalWriter& out_;
};

}  // namespace runner
