// The two process-wide hooks of a run with capture on.
//
// Abort-time flush: a check that fails in a way that cannot unwind ends the
// process through the terminate handler. The flush wraps the handler in
// place: it takes the standard-error lock and keeps it, takes the
// standard-output lock, detaches the failing thread's capture target, writes
// the captured bytes to standard output and then calls the wrapped handler,
// so the failing check's output is shown and nothing else interleaves with it.
//
// Capture inheritance: threads that a check starts (check::start_thread)
// write into the check's capture target.
#pragma once

#include <exception>
#include <string_view>

#include "zelvane/platform/result.hpp"

namespace runner {

// FlushWriter: where the abort-time flush writes (standard output; tests
// redirect it). A plain function rather than an OutputSink: the terminate
// handler calls it, where nothing should allocate or copy a callable.
using FlushWriter = platform::Status<> (*)(std::string_view bytes);

// install_abort_flush wraps the current terminate handler.
void install_abort_flush(FlushWriter write);
void install_abort_flush();

// restore_failure_handler puts back the handler that install_abort_flush
// wrapped; without an installed flush it changes nothing.
void restore_failure_handler();

// install_capture_inheritance turns capture inheritance on for the rest of
// the process.
void install_capture_inheritance();

}  // namespace runner
