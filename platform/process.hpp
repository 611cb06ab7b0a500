// Starting a child program and collecting everything it writes.
//
// run_process starts `program` with `args` (each passed as exactly one
// argument; on Windows quoted for the command line so that spaces, quotes and
// trailing backslashes arrive intact), in `working_dir`, with the inherited
// environment plus `env_changes`, standard input from the null device, and
// standard output and standard error on two new pipes. Both pipes are drained
// at the same time until both reach end of file, then the child is waited for
// without a time limit, unless the spec sets one. No handle or descriptor leaks into other children
// (pipes are close-on-exec; on Windows exactly the three child handles are
// inherited), because checks start tools concurrently from several threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zelvane/platform/io_error.hpp"
#include "zelvane/platform/result.hpp"

namespace platform {

struct ProcessSpec {
  std::string program;            // path of the executable (UTF-8)
  std::vector<std::string> args;  // arguments after the program name
  std::string working_dir;        // empty: the current directory
  // Changes to the inherited environment: a value sets the variable, nullopt
  // removes it. Empty for "inherit unchanged".
  std::vector<std::pair<std::string, std::optional<std::string>>> env_changes;
  // time_limit: when set, the child and everything it started are ended once
  // this much time has passed since the start (POSIX: the child leads a new
  // process group, which is killed; Windows: the child runs in a job object,
  // which is terminated). The output read until then is kept.
  std::optional<std::chrono::milliseconds> time_limit = std::nullopt;
};

struct ProcessOutput {
  // Exit code. Windows: always present, the 32-bit code taken bit for bit as
  // signed. POSIX: absent when a signal ended the child.
  std::optional<std::int32_t> exit_code;
  // POSIX only: the signal that ended the child, when one did.
  std::optional<int> signal;
  std::string stdout_bytes;
  std::string stderr_bytes;
  // timed_out: the time limit ended the child; exit_code and signal are then
  // absent on every platform.
  bool timed_out = false;
};

struct ProcessError {
  enum class Stage : std::uint8_t { Start, Read, Wait };
  Stage stage;
  IoError error;
};

Result<ProcessOutput, ProcessError> run_process(const ProcessSpec& spec);

// quote_windows_argument quotes one argument for a Windows command line so
// that the C runtime's parser yields it unchanged. Pure; tested on both
// platforms.
std::string quote_windows_argument(const std::string& arg);

}  // namespace platform
