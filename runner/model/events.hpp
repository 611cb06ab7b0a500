// The events of a run, in the order the run loop hands them to its sink:
// the filtered-out count, the run start, then for each check its start, at
// most one long-running notice and its result.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "check/public_names.hpp"
#include "runner/model/outcome.hpp"

namespace runner {

namespace event {
struct FilteredOut {
  std::uint64_t count;
};
struct RunStart {
  std::uint64_t count;
  std::optional<std::uint64_t> shuffle_seed;
};
struct CheckStart {
  const check::CheckDescriptor* descriptor;
};
struct CheckTimeout {
  const check::CheckDescriptor* descriptor;
};
struct CheckResult {
  CompletedCheck completed;
};
}  // namespace event

using RunEvent = std::variant<event::FilteredOut, event::RunStart, event::CheckStart,
                              event::CheckTimeout, event::CheckResult>;

}  // namespace runner
