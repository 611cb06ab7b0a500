// Unbuffered writes to the process's standard output and standard error.
// Every call hands all bytes to the OS (repeating partial and interrupted
// writes) or returns the error; a closed pipe yields BrokenPipe, a full device
// StorageFull. When standard output is a Windows console the UTF-8 text is
// converted to UTF-16 and written with WriteConsoleW; pipes and files receive
// the bytes unchanged.
//
// Also what a program needs to know about the two streams to keep the order
// of lines across them for a reader that reads each through a pipe of its
// own: whether they are one stream, and whether the reader has taken what
// was written.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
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

// StdStream: one of the process's two output streams.
enum class StdStream : std::uint8_t { Out, Err };

// std_stream_is_pipe: whether `stream` is a pipe (POSIX: a FIFO or a socket;
// Windows: GetFileType gives FILE_TYPE_PIPE), as when a CI runner reads it;
// false for a terminal, a file, the null device or a missing stream.
bool std_stream_is_pipe(StdStream stream);

// std_streams_shared: whether standard output and standard error lead to
// the same open file, pipe or terminal (as after `2>&1`), so that a reader
// gets what is written to both in the order it was written. POSIX: the same
// device and inode; Windows: the same handle, two handles of one object
// (CompareObjectHandles), or files of the same volume and file index. False
// when either stream is missing or it cannot be told.
bool std_streams_shared();

// has_unread_bytes: whether the reader of `stream` has yet to take some of
// what was written to it, where the system tells: Linux: a pipe (FIONREAD,
// the bytes in the pipe) or a socket (SIOCOUTQ, what the peer has not
// read); nothing where it cannot be told (Windows, files, terminals).
std::optional<bool> has_unread_bytes(StdStream stream);

// wait_until_read: waits until the reader of `stream` has taken every byte
// written to it, checking every millisecond, at most `limit`; true when it
// saw that happen, false at once where has_unread_bytes cannot tell and after
// `limit` otherwise.
bool wait_until_read(StdStream stream, std::chrono::milliseconds limit);

}  // namespace platform
