// The vocabulary that the options, the run and the reports share: check
// outcomes, completed checks and time limits. Nothing here does work; the run
// produces these values and the reports read them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "check/public_names.hpp"

namespace runner {

using Duration = std::chrono::nanoseconds;

// TimePoint: an instant on the monotonic clock (platform::monotonic_now).
using TimePoint = std::chrono::steady_clock::time_point;

// CheckId: sequence number of a selected check in selection order.
using CheckId = std::uint64_t;

// BenchSamples: the timing summary of a measured benchmark (made by the
// benchmark timer, check::Bencher).
using BenchSamples = check::BenchSamples;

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
  static CheckOutcome failed_with(std::string m) {
    return {Kind::FailedWithMessage, std::move(m), {}};
  }
  static CheckOutcome ignored() { return {Kind::Ignored, {}, {}}; }
  static CheckOutcome time_limit_exceeded() { return {Kind::TimeLimitExceeded, {}, {}}; }
  static CheckOutcome measured(BenchSamples s) { return {Kind::Measured, {}, s}; }

  // is_failure: Failed, FailedWithMessage and TimeLimitExceeded.
  bool is_failure() const {
    return kind == Kind::Failed || kind == Kind::FailedWithMessage ||
           kind == Kind::TimeLimitExceeded;
  }
};

// FailurePlace: where a check's failure was raised (the failing
// expectation), as its failure report names it.
struct FailurePlace {
  std::string file;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

// FailedTry: one failed try of a check that was tried again, as the reports
// that show every try need it.
struct FailedTry {
  CheckOutcome outcome;  // Failed, FailedWithMessage or TimeLimitExceeded
  std::string failure_text;
  std::string captured;  // bytes, not necessarily valid UTF-8
  std::optional<Duration> elapsed = std::nullopt;
  std::optional<FailurePlace> place = std::nullopt;
  std::string stop = {};
  // started: when the try began on the monotonic clock; it ended `elapsed`
  // later. Absent when the try never got to run.
  std::optional<TimePoint> started = std::nullopt;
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
  // place: where the failure was raised, when an expectation raised it.
  std::optional<FailurePlace> place = std::nullopt;
  // stop: the line (without its line feed) that says a time limit stopped
  // the check or work it waited for (a tool it ran); empty when none did.
  // Such a stop is the first reason of a failure.
  std::string stop = {};
  // tries: how many times the check ran (1 unless a failed try was retried);
  // the fields above are those of the last try. failed_tries: the tries
  // before the last one, in order (all of them failed).
  std::uint32_t tries = 1;
  std::vector<FailedTry> failed_tries = {};
  // started: when the last try began on the monotonic clock (it ended
  // `elapsed` later); absent for a check that did not run. slot: the worker
  // slot the check ran in, from 0 to one less than the worker count; a slot
  // holds one check at a time.
  std::optional<TimePoint> started = std::nullopt;
  std::size_t slot = 0;

  // is_flaky: passed, but only after one or more failed tries.
  bool is_flaky() const { return tries > 1 && outcome.kind == CheckOutcome::Kind::Passed; }
  // failed_every_try: failed, and tried more than once.
  bool failed_every_try() const { return tries > 1 && outcome.is_failure(); }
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
      case check::CheckKind::Unit:
        return unit;
      case check::CheckKind::Integration:
        return integration;
      case check::CheckKind::DocExample:
        return doc;
      case check::CheckKind::Unknown:
        break;
    }
    return {std::chrono::seconds(60), std::chrono::seconds(120)};
  }
};

}  // namespace runner
