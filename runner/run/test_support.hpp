// Fakes shared by the run tests: a report and a log file that write every
// call into one journal, so a test sees what happened in which order, and
// either can be told to fail.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.hpp"
#include "runner/report/report.hpp"
#include "zelvane/platform/io_error.hpp"

namespace runner::test_support {

using Journal = std::shared_ptr<std::vector<std::string>>;

inline platform::IoError broken_pipe() {
  return platform::IoError::kind_only(platform::ErrorKind::BrokenPipe);
}

// JournalLogFile: an OutputFile that records "log: <bytes>".
class JournalLogFile : public platform::OutputFile {
 public:
  explicit JournalLogFile(Journal journal) : journal_(std::move(journal)) {}
  platform::Status<> write_all(std::string_view bytes) override {
    if (fail) return platform::err(broken_pipe());
    journal_->push_back("log: " + std::string(bytes));
    return {};
  }
  bool fail = false;

 private:
  Journal journal_;
};

// JournalReport: records each call with the arguments that matter and, for
// results, the counters of the state it was handed. `fail_on` names a call
// ("start", "check_start", "timeout", "result", "finish", ...) that fails.
class JournalReport : public RunReport {
 public:
  explicit JournalReport(Journal journal) : journal_(std::move(journal)) {}

  std::optional<std::string> fail_on;

  platform::Status<> on_listing_start() override { return record("listing_start"); }
  platform::Status<> on_check_listed(const check::CheckDescriptor& check,
                                     std::string_view kind_word) override {
    return record("listed " + std::string(check.name) + " " + std::string(kind_word));
  }
  platform::Status<> on_listing_finish(const ListingState& state) override {
    return record("listing_finish tests=" + std::to_string(state.tests) + " benchmarks=" +
                  std::to_string(state.benchmarks) + " ignored=" + std::to_string(state.ignored));
  }
  platform::Status<> on_run_start(std::uint64_t count, std::optional<std::uint64_t> seed) override {
    return record("start " + std::to_string(count) +
                  (seed ? " seed=" + std::to_string(*seed) : std::string()));
  }
  platform::Status<> on_check_start(const check::CheckDescriptor& check) override {
    return record("check_start " + std::string(check.name));
  }
  platform::Status<> on_check_timeout(const check::CheckDescriptor& check) override {
    return record("timeout " + std::string(check.name));
  }
  platform::Status<> on_check_result(const CompletedCheck& completed,
                                     const RunState& state) override {
    return record("result " + std::string(completed.descriptor->name) +
                  " kind=" + std::to_string(static_cast<int>(completed.outcome.kind)) +
                  " captured=" + completed.captured + " seen=" + counters(state));
  }
  platform::Result<bool> on_run_finish(const RunState& state) override {
    auto status = record("finish " + counters(state));
    if (!status) return platform::err(std::move(status).error());
    return state.failed == 0;
  }

  static std::string counters(const RunState& s) {
    return std::to_string(s.passed) + "/" + std::to_string(s.failed) + "/" +
           std::to_string(s.ignored) + "/" + std::to_string(s.measured);
  }

 private:
  platform::Status<> record(std::string line) {
    const std::string call = line.substr(0, line.find(' '));
    if (fail_on && *fail_on == call) return platform::err(broken_pipe());
    journal_->push_back(std::move(line));
    return {};
  }

  Journal journal_;
};

}  // namespace runner::test_support
