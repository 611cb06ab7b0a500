// RunReport: the interface every report format implements. Each operation
// returns success or the I/O error of the underlying write.
#pragma once

#include <optional>
#include <string_view>

#include "zelvane/check/descriptor.hpp"
#include "zelvane/platform/result.hpp"
#include "runner/run/outcome.hpp"

namespace runner {

class RunReport {
 public:
  virtual ~RunReport() = default;

  virtual platform::Status<> on_listing_start() = 0;
  // kind_word: "test" or "benchmark".
  virtual platform::Status<> on_check_listed(const check::CheckDescriptor& check,
                                             std::string_view kind_word) = 0;
  virtual platform::Status<> on_listing_finish(const ListingState& state) = 0;
  virtual platform::Status<> on_run_start(std::uint64_t count,
                                          std::optional<std::uint64_t> shuffle_seed) = 0;
  virtual platform::Status<> on_check_start(const check::CheckDescriptor& check) = 0;
  virtual platform::Status<> on_check_timeout(const check::CheckDescriptor& check) = 0;
  // `state` does not yet count this result.
  virtual platform::Status<> on_check_result(const check::CheckDescriptor& check,
                                             const CheckOutcome& outcome,
                                             std::optional<Duration> exec_time,
                                             std::string_view captured,
                                             const RunState& state) = 0;
  // Returns true exactly when state.failed is 0.
  virtual platform::Result<bool> on_run_finish(const RunState& state) = 0;
};

}  // namespace runner
