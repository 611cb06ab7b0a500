// The event handler: turns each step of a run into the run report's calls,
// writes the log file's lines and keeps the run state's counters and lists.
// It runs on the runner's thread only, so neither the state nor the report
// needs a lock.
#pragma once

#include "zelvane/platform/result.hpp"
#include "platform/fs.hpp"
#include "runner/model/events.hpp"
#include "runner/model/run_state.hpp"
#include "runner/report/report.hpp"

namespace runner {

// handle_event hands one event to the report and updates `state`. For a
// result it writes the log line first (when `log` is given), then calls
// on_check_result with the state as it was before this result, then counts
// the result (record_result). The first I/O error ends the handling and is
// returned.
platform::Status<> handle_event(RunEvent event, RunState& state, RunReport& report,
                                platform::OutputFile* log = nullptr);

// record_result counts one reported result in `state` and files (descriptor,
// captured output) under its list; a failure with a message gets "note: "
// and the message appended to its captured output, with no line feed.
void record_result(RunState& state, const check::CheckDescriptor& check,
                   const CheckOutcome& outcome, std::string captured);

}  // namespace runner
