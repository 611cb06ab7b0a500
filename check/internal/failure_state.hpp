// Test hooks for the process-wide failure-report state. Only tests use them:
// the program itself reads the backtrace mode once and writes the backtrace
// note once per process.
#pragma once

#include <optional>

#include "platform/system.hpp"
#include "zelvane/check/failure.hpp"

namespace check::internal {

// reset_failure_state_for_testing forgets that the backtrace note was written
// and sets the backtrace mode (nullopt: read CHECK_BACKTRACE again on next
// need).
void reset_failure_state_for_testing(std::optional<BacktraceMode> mode);

// backtrace_mode_from: the mode a value of CHECK_BACKTRACE selects: absent or
// "0" off, "full" full, anything else (also a value that is not text) short.
BacktraceMode backtrace_mode_from(const platform::EnvValue& value);

}  // namespace check::internal
