// Helpers for the report tests: synthetic check descriptors, and a driver that
// hands results to a report through the run's own event handler (the report
// sees the state before the result is counted; a failure with a message gets
// "note: " and the message appended to its kept output).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runner/model/outcome.hpp"
#include "runner/model/run_state.hpp"
#include "runner/report/report.hpp"
#include "runner/run/events.hpp"
#include "runner/term/test_doubles.hpp"
#include "zelvane/check/descriptor.hpp"

namespace runner::test_support {

using namespace std::chrono_literals;

inline constexpr std::string_view kClean = "lint_clean_manifest_exits_zero_and_emits_prompt";
inline constexpr std::string_view kFindings = "lint_emits_deterministic_findings_and_exits_nonzero";
inline constexpr std::string_view kJson = "lint_json_output_carries_findings_and_agent_prompt";

// A failure report as a failing check's capture buffer holds it.
inline constexpr std::string_view kFailureReport =
    "\nthread 'lint_emits_deterministic_findings_and_exits_nonzero' (4242) panicked at "
    "tests/lint.cpp:120:5:\nassertion `left == right` failed: exit code\n  left: Some(0)\n "
    "right: Some(1)\nnote: run with `CHECK_BACKTRACE=1` environment variable to display a "
    "backtrace\n";

// kFailedTail: the end of a console report (pretty or terse) of the three
// checks where the findings check failed with kFailureReport.
inline const std::string kFailedTail =
    "\nfailures:\n"
    "\n---- lint_emits_deterministic_findings_and_exits_nonzero stdout ----\n" +
    std::string(kFailureReport) +
    "\n"
    "\nfailures:\n"
    "    lint_emits_deterministic_findings_and_exits_nonzero\n"
    "\ntest result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; "
    "finished in 0.84s\n\n";

inline check::CheckDescriptor make_check(std::string_view name,
                                         check::CheckKind kind = check::CheckKind::Integration) {
  check::CheckDescriptor d;
  d.name = name;
  d.kind = kind;
  d.span = {"tests/lint.cpp", 10, 6, 10, 6 + static_cast<std::uint32_t>(name.size())};
  return d;
}

inline check::CheckDescriptor make_ignored(std::string_view name,
                                           std::optional<std::string_view> message = {}) {
  check::CheckDescriptor d = make_check(name);
  d.ignore = true;
  d.ignore_message = message;
  return d;
}

inline void bench_body(check::Bencher&) {}

inline check::CheckDescriptor make_bench(std::string_view name) {
  check::CheckDescriptor d = make_check(name, check::CheckKind::Unit);
  d.bench = &bench_body;
  return d;
}

// result_of: the completed check that on_check_result receives.
inline CompletedCheck result_of(const check::CheckDescriptor& check, CheckOutcome outcome,
                                std::optional<Duration> exec_time = std::nullopt,
                                std::string captured = {}) {
  return CompletedCheck{0, &check, std::move(outcome), exec_time, std::move(captured)};
}

// tried: the completed check of the try `tries` of `check`, after as many
// failed tries less one; failed try N printed "try N\n" and failed with
// "failure N" (a plain failure) after `elapsed_each`, the last try printed
// `captured`.
inline CompletedCheck tried(const check::CheckDescriptor& check, CheckOutcome outcome,
                            std::uint32_t tries, std::string captured = {},
                            Duration elapsed_each = 2ms) {
  CompletedCheck completed =
      result_of(check, std::move(outcome), std::nullopt, std::move(captured));
  completed.elapsed = elapsed_each;
  completed.tries = tries;
  for (std::uint32_t n = 1; n < tries; ++n) {
    completed.failed_tries.push_back(FailedTry{CheckOutcome::failed(),
                                               "failure " + std::to_string(n),
                                               "try " + std::to_string(n) + "\n", elapsed_each});
  }
  return completed;
}

// ThreeLintChecks: a console report's output and the program's three checks.
struct ThreeLintChecks : ::testing::Test {
  BufferWriter out;
  const check::CheckDescriptor clean = make_check(kClean);
  const check::CheckDescriptor findings = make_check(kFindings);
  const check::CheckDescriptor json = make_check(kJson);
};

class Driver {
 public:
  explicit Driver(RunReport& report) : report_(report) {}

  RunState state;

  void start(std::uint64_t count, std::optional<std::uint64_t> seed = std::nullopt) {
    state.total = count;
    ASSERT_TRUE(report_.on_run_start(count, seed).ok());
  }
  void check_start(const check::CheckDescriptor& check) {
    ASSERT_TRUE(report_.on_check_start(check).ok());
  }
  void result(const check::CheckDescriptor& check, const CheckOutcome& outcome,
              std::string captured = {}, std::optional<Duration> exec_time = std::nullopt) {
    result(CompletedCheck{next_id_++, &check, outcome, exec_time, std::move(captured)});
  }
  // result: a whole completed check, with its elapsed time and failure text.
  void result(CompletedCheck completed) {
    RunReport* const reports[] = {&report_};
    ASSERT_TRUE(handle_event(event::CheckResult{std::move(completed)}, state, reports).ok());
  }
  // finish sets the run time and returns what on_run_finish returned.
  bool finish(Duration run_time = 841234500ns) {
    state.run_time = run_time;
    auto result = report_.on_run_finish(state);
    EXPECT_TRUE(result.ok());
    return result.ok() && *result;
  }

 private:
  RunReport& report_;
  CheckId next_id_ = 0;
};

}  // namespace runner::test_support
