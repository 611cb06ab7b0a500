// RunReport: the interface every report format implements. Every operation
// has an empty default, so a format overrides only the events it shows. Each
// returns success or the I/O error of the underlying write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "check/public_names.hpp"
#include "runner/model/outcome.hpp"
#include "runner/model/run_state.hpp"
#include "zelvane/platform/io_error.hpp"
#include "zelvane/platform/result.hpp"

namespace runner {

// ConsoleOptions: how a console report (pretty or terse) writes.
struct ConsoleOptions {
  // color: the colour decision of the run.
  bool color = false;
  // time_limits: present when execution times are reported or enforced
  // (the pretty form shows them).
  std::optional<TimeLimitOptions> time_limits = std::nullopt;
  // name_width: the width that benchmark names are filled to.
  std::size_t name_width = 0;
  // multi_threaded: more than one worker, so a check's name is written with
  // its result rather than when it starts.
  bool multi_threaded = false;
  // max_tries: the most tries a check gets (1 plus the retries setting),
  // which the line of a check that passed on a later try names.
  std::uint32_t max_tries = 1;
  // slowest_line: the pretty summary line is followed by one naming the
  // three slowest checks of the run (when the run keeps a history).
  bool slowest_line = false;
};

class RunReport {
 public:
  virtual ~RunReport() = default;

  virtual platform::Status<> on_listing_start() { return {}; }
  // kind_word: "test" or "benchmark".
  virtual platform::Status<> on_check_listed(const check::CheckDescriptor& /*check*/,
                                             std::string_view /*kind_word*/) {
    return {};
  }
  virtual platform::Status<> on_listing_finish(const ListingState& /*state*/) { return {}; }
  virtual platform::Status<> on_run_start(std::uint64_t /*count*/,
                                          std::optional<std::uint64_t> /*shuffle_seed*/) {
    return {};
  }
  virtual platform::Status<> on_check_start(const check::CheckDescriptor& /*check*/) { return {}; }
  virtual platform::Status<> on_check_timeout(const check::CheckDescriptor& /*check*/) {
    return {};
  }
  // on_check_result: one finished check (its descriptor, outcome, execution
  // time and captured output). `state` does not yet count this result.
  virtual platform::Status<> on_check_result(const CompletedCheck& /*completed*/,
                                             const RunState& /*state*/) {
    return {};
  }
  // Returns true exactly when state.failed is 0.
  virtual platform::Result<bool> on_run_finish(const RunState& state) { return state.failed == 0; }
};

}  // namespace runner
