// Unbuffered writes to the process's standard output and standard error.
// Every call hands all bytes to the OS (repeating partial and interrupted
// writes) or returns the error; a closed pipe yields BrokenPipe, a full device
// StorageFull. When standard output is a Windows console the UTF-8 text is
// converted to UTF-16 and written with WriteConsoleW; pipes and files receive
// the bytes unchanged.
#pragma once

#include <mutex>
#include <string_view>

#include "zelvane/platform/io_error.hpp"
#include "zelvane/platform/result.hpp"

namespace platform {

Status<> write_stdout(std::string_view bytes);
Status<> write_stderr(std::string_view bytes);

// The process-wide locks of the two streams. The runner's output facilities
// take them around each write; the abort-time flush takes both and keeps them.
std::recursive_mutex& stdout_lock();
std::recursive_mutex& stderr_lock();

}  // namespace platform
