// The trace of a run in the Chrome Trace Event format (the JSON object form),
// which trace viewers open: one track per worker slot, named "slot N" (N from
// 1) by a thread-name metadata event; one complete event per check try on
// its slot's track, named after the check, with the outcome, the try number,
// the number of tries and the check's file:line in its args; an instant event
// for each long-running notice (on the check's track, or the run's when the
// check never finished); and the run itself as one complete event on a track
// of its own ("run", before the slots). Times are microseconds from the
// run's start, with three decimals, so a try's duration is its measured time.
#pragma once

#include <string>

#include "runner/report/run_record.hpp"

namespace runner {

// trace_document: the trace of `record`; `program` names the process.
std::string trace_document(const RunRecord& record, const std::string& program);

}  // namespace runner
