// The event handler: turns each step of a run into the run report's calls and
// keeps the run state's counters and lists. It runs on the runner's thread
// only, so neither the state nor the report needs a lock.
#pragma once

#include "zelvane/platform/result.hpp"
#include "runner/report/report.hpp"
#include "runner/run/outcome.hpp"

namespace runner {

// handle_event hands one event to the report and updates `state`. For a
// result it writes the log line first (when there is a log file), then calls
// on_check_result with the state as it was before this result, then counts
// the result; a FailedWithMessage result gets "note: " and its message
// appended to its captured output. The first I/O error ends the handling and
// is returned.
platform::Status<> handle_event(RunEvent event, RunState& state, RunReport& report);

}  // namespace runner
