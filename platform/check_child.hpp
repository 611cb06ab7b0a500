// The child's side of a check that runs in a process of its own (the parent's
// side is ChildProcess in platform/process.hpp): the channel the parent gave
// it, and a process set up so that a crash ends it quietly with its cause
// told to the parent, never in an error dialog or a debugger.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zelvane/platform/io_error.hpp"
#include "zelvane/platform/result.hpp"

namespace platform {

// ChildChannel: the writing end of the channel to the parent. write is not
// synchronised: callers serialise their writes.
class ChildChannel {
 public:
  ChildChannel() = default;
  explicit ChildChannel(std::intptr_t handle) : handle_(handle) {}

  // write: every byte, or the first error.
  Status<> write(std::string_view bytes) const;

 private:
  std::intptr_t handle_ = -1;
};

// AdoptedChannel: the channel and the text the parent put after its place
// (ChildSpec::channel_suffix).
struct AdoptedChannel {
  ChildChannel channel;
  std::string suffix;
};

// adopt_child_channel takes the channel named by `value` (the variable that
// ChildProcess set) and keeps it from every process this one starts. On
// Linux it also arranges that this process is killed when the thread of the
// parent that started it ends, and refuses when the parent is already gone.
// The error is the message of an "error: " line.
Result<AdoptedChannel, std::string> adopt_child_channel(std::string_view value);

// remove_env removes a variable from the process's environment, so that
// nothing this process starts inherits it.
void remove_env(std::string_view name);

// CrashHook: called once, on the thread that crashes, with the signal number
// (POSIX) or the exception code (Windows), before the process ends with that
// same cause. It runs in a damaged process: it should do little (write a
// few bytes).
using CrashHook = void (*)(std::uint32_t code);

// prepare_check_child: a crash of this process shows no error dialog and
// starts no debugger. On Windows every unhandled exception calls `hook` and
// then ends the process with the exception's code as its exit code. On POSIX
// the fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP,
// SIGSYS) call `hook` when it is set, and then end the process by the same
// signal.
void prepare_check_child(CrashHook hook);

// prepare_crash_thread lets the calling thread still run the crash hook after
// it overflowed its stack (an alternate signal stack; a stack guarantee).
void prepare_crash_thread();

// exception_name: the name of a common Windows exception code
// ("EXCEPTION_ACCESS_VIOLATION" for 0xC0000005), or "" for any other code.
// The same table on every platform.
std::string_view exception_name(std::uint32_t code);

// signal_name: "SIGSEGV" for 11 and so on on POSIX, or "" for a number that
// has no name here (always "" on Windows).
std::string signal_name(int number);

}  // namespace platform
