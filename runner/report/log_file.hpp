// LogFileReport: the lines of the --logfile file, one per listed check and
// one per result ("{kind} {name}" and "{result} {name} <{t}s>", see
// format.hpp). It is one report among the others of a listing or a run, so
// the order in which the runner hands an event to the console report, the
// log file and the JUnit file for CI readers is the order of one list.
#pragma once

#include <string_view>

#include "platform/fs.hpp"
#include "runner/report/report.hpp"

namespace runner {

class LogFileReport : public RunReport {
 public:
  explicit LogFileReport(platform::OutputFile& file) : file_(file) {}

  platform::Status<> on_check_listed(const check::CheckDescriptor& check,
                                     std::string_view kind_word) override;
  platform::Status<> on_check_result(const CompletedCheck& completed,
                                     const RunState& state) override;

 private:
  platform::OutputFile& file_;
};

}  // namespace runner
