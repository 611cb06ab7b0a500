// The event handler: turns each step of a run into the calls of the run's
// reports (the console report, the log file, the JUnit file for CI readers)
// and keeps the run state's counters and lists. It runs on the runner's
// thread only, so neither the state nor the reports need a lock.
#pragma once

#include <cstdint>
#include <span>

#include "runner/model/events.hpp"
#include "runner/model/run_state.hpp"
#include "runner/report/report.hpp"
#include "zelvane/platform/result.hpp"

namespace runner {

// handle_event hands one event to each of `reports` in their order and
// updates `state`. For a result every report's on_check_result sees the state
// as it was before this result, then the result is counted (record_result).
// The first I/O error ends the handling at once and is returned: the reports
// after it do not see the event and a result is not counted.
platform::Status<> handle_event(RunEvent event, RunState& state,
                                std::span<RunReport* const> reports);

// record_result counts one reported result in `state` and files (descriptor,
// captured output) under its list; a failure with a message gets "note: "
// and the message appended to its captured output, with no line feed. A pass
// that took more than one try (`tries`) is also filed as flaky.
void record_result(RunState& state, const check::CheckDescriptor& check,
                   const CheckOutcome& outcome, std::string captured, std::uint32_t tries = 1);

}  // namespace runner
