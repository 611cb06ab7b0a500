// What the reports are handed at the end of a listing or a run: counts and
// the checks filed by outcome. Plain data, kept by the run's event code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/public_names.hpp"
#include "runner/model/outcome.hpp"

namespace runner {

// One (descriptor, captured output) entry of a RunState list.
struct ReportedCheck {
  const check::CheckDescriptor* descriptor;
  std::string captured;
};

// A check that passed on a later try: its descriptor and the try it passed on.
struct FlakyCheck {
  const check::CheckDescriptor* descriptor;
  std::uint32_t passed_on;
};

struct RunState {
  std::uint64_t total = 0;
  std::uint64_t passed = 0;
  std::uint64_t failed = 0;
  std::uint64_t ignored = 0;
  std::uint64_t measured = 0;
  std::uint64_t filtered_out = 0;
  std::optional<Duration> run_time;
  std::vector<ReportedCheck> failures;
  std::vector<ReportedCheck> successes;
  std::vector<ReportedCheck> ignores;
  std::vector<ReportedCheck> time_failures;
  // flaky: the passed checks that needed more than one try, in result order.
  std::vector<FlakyCheck> flaky;
  bool show_output = false;
};

// ListingState: the counts of a listing.
struct ListingState {
  std::uint64_t tests = 0;
  std::uint64_t benchmarks = 0;
  std::uint64_t ignored = 0;
};

}  // namespace runner
