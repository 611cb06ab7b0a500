// What the run loop and the reports share: check outcomes, completed checks,
// time limits, run events and the run state.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "zelvane/check/descriptor.hpp"
#include "platform/fs.hpp"

namespace runner {

using Duration = std::chrono::nanoseconds;

// CheckId: sequence number of a selected check in selection order.
using CheckId = std::uint64_t;

// BenchSamples: the timing summary of a measured benchmark.
struct BenchSamples {
  double sum = 0;        // sum of the samples (ns per iteration)
  double median = 0;     // ns per iteration
  double deviation = 0;  // largest minus smallest sample
  std::uint64_t mib_per_second = 0;
};

struct CheckOutcome {
  enum class Kind : std::uint8_t {
    Passed,
    Failed,
    FailedWithMessage,
    Ignored,
    Measured,
    TimeLimitExceeded,
  };
  Kind kind = Kind::Passed;
  std::string message;   // FailedWithMessage
  BenchSamples samples;  // Measured

  static CheckOutcome passed() { return {Kind::Passed, {}, {}}; }
  static CheckOutcome failed() { return {Kind::Failed, {}, {}}; }
  static CheckOutcome failed_with(std::string m) { return {Kind::FailedWithMessage, std::move(m), {}}; }
  static CheckOutcome ignored() { return {Kind::Ignored, {}, {}}; }
  static CheckOutcome time_limit_exceeded() { return {Kind::TimeLimitExceeded, {}, {}}; }
  static CheckOutcome measured(BenchSamples s) { return {Kind::Measured, {}, s}; }

  // is_failure: Failed, FailedWithMessage and TimeLimitExceeded.
  bool is_failure() const {
    return kind == Kind::Failed || kind == Kind::FailedWithMessage ||
           kind == Kind::TimeLimitExceeded;
  }
};

struct CompletedCheck {
  CheckId id = 0;
  const check::CheckDescriptor* descriptor = nullptr;
  CheckOutcome outcome;
  std::optional<Duration> exec_time;  // present only with time limits and a run
  std::string captured;               // bytes, not necessarily valid UTF-8
  // elapsed: the run's duration, measured for every check that ran (with or
  // without time limits); only the JUnit file for CI readers shows it.
  std::optional<Duration> elapsed = std::nullopt;
  // failure_text: the failure's own message (a failure report's message, a
  // returned failure text, or the line about an escaped exception); empty
  // when the check did not fail that way.
  std::string failure_text = {};
};

struct TimeThreshold {
  Duration warn;
  Duration critical;
};

struct TimeLimitOptions {
  bool fail_on_excess = false;
  TimeThreshold unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
  TimeThreshold integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
  TimeThreshold doc{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};

  // threshold_for: the thresholds of a kind; unknown kinds get 60 s / 120 s.
  TimeThreshold threshold_for(check::CheckKind kind) const {
    switch (kind) {
      case check::CheckKind::Unit: return unit;
      case check::CheckKind::Integration: return integration;
      case check::CheckKind::DocExample: return doc;
      case check::CheckKind::Unknown: break;
    }
    return {std::chrono::seconds(60), std::chrono::seconds(120)};
  }
};

namespace event {
struct FilteredOut { std::uint64_t count; };
struct RunStart { std::uint64_t count; std::optional<std::uint64_t> shuffle_seed; };
struct CheckStart { const check::CheckDescriptor* descriptor; };
struct CheckTimeout { const check::CheckDescriptor* descriptor; };
struct CheckResult { CompletedCheck completed; };
}  // namespace event

using RunEvent = std::variant<event::FilteredOut, event::RunStart, event::CheckStart,
                              event::CheckTimeout, event::CheckResult>;

// One (descriptor, captured output) entry of a RunState list.
struct ReportedCheck {
  const check::CheckDescriptor* descriptor;
  std::string captured;
};

struct RunState {
  std::unique_ptr<platform::OutputFile> log_file;
  std::uint64_t total = 0;
  std::uint64_t passed = 0;
  std::uint64_t failed = 0;
  std::uint64_t ignored = 0;
  std::uint64_t measured = 0;
  std::uint64_t filtered_out = 0;
  std::optional<Duration> run_time;
  std::map<std::string, std::pair<double, double>> metrics;  // name -> (median, spread)
  std::vector<ReportedCheck> failures;
  std::vector<ReportedCheck> successes;
  std::vector<ReportedCheck> ignores;
  std::vector<ReportedCheck> time_failures;
  bool show_output = false;
};

// ListingState: the log file and the counts of a listing.
struct ListingState {
  std::unique_ptr<platform::OutputFile> log_file;
  std::uint64_t tests = 0;
  std::uint64_t benchmarks = 0;
  std::uint64_t ignored = 0;
};

// record_result counts one reported result in `state` and files (descriptor,
// captured output) under its list; a failure with a message gets "note: "
// and the message appended to its captured output, with no line feed.
inline void record_result(RunState& state, const check::CheckDescriptor& check,
                          const CheckOutcome& outcome, std::string captured) {
  ReportedCheck entry{&check, std::move(captured)};
  switch (outcome.kind) {
    case CheckOutcome::Kind::Passed:
      ++state.passed;
      state.successes.push_back(std::move(entry));
      break;
    case CheckOutcome::Kind::Failed:
      ++state.failed;
      state.failures.push_back(std::move(entry));
      break;
    case CheckOutcome::Kind::FailedWithMessage:
      ++state.failed;
      entry.captured += "note: ";
      entry.captured += outcome.message;
      state.failures.push_back(std::move(entry));
      break;
    case CheckOutcome::Kind::Ignored:
      ++state.ignored;
      state.ignores.push_back(std::move(entry));
      break;
    case CheckOutcome::Kind::Measured:
      ++state.measured;
      state.metrics[std::string(check.name)] = {outcome.samples.median, outcome.samples.deviation};
      break;
    case CheckOutcome::Kind::TimeLimitExceeded:
      ++state.failed;
      state.time_failures.push_back(std::move(entry));
      break;
  }
}

}  // namespace runner
