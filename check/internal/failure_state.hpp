// The process-wide failure-report state: the backtrace mode, read once, and
// the backtrace note, written once per process. A check in a child process
// hands the note to the program that started it, which writes it once for
// the whole run. The reset is for tests only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "check/public_names.hpp"
#include "platform/system.hpp"

namespace check::internal {

// reset_failure_state_for_testing forgets that the backtrace note was written
// and sets the backtrace mode (nullopt: read CHECK_BACKTRACE again on next
// need).
void reset_failure_state_for_testing(std::optional<BacktraceMode> mode);

// backtrace_mode_from: the mode a value of CHECK_BACKTRACE selects: absent or
// "0" off, "full" full, anything else (also a value that is not text) short.
BacktraceMode backtrace_mode_from(const platform::EnvValue& value);

// NoteHandler: called in place of writing the backtrace note, each time a
// failure report without a backtrace would be followed by it.
using NoteHandler = void (*)();
void set_backtrace_note_handler(NoteHandler handler);

// claim_backtrace_note: true for the first claim in the process (the note
// is then due), false afterwards; a note written by a failure report counts.
bool claim_backtrace_note();

// backtrace_note: the note's text, with its line feed.
std::string_view backtrace_note();

// crash_backtrace: "stack backtrace:" and the frames of the calling thread,
// as a failure report shows them in the backtrace mode; empty when the mode
// is off. For a thread that crashed.
std::string crash_backtrace();

}  // namespace check::internal
