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
#include <cstddef>
#include <cstdint>
#include <memory>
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

// --- a child process of the program itself --------------------------------
//
// ChildProcess starts a copy of a program (the running executable, to run
// one check apart from the others) that inherits this process's standard
// input, output and error, its environment plus one variable, and one more
// handle: the writing end of a one-way channel, which only this child holds
// (it is not inherited by any other child, and the child itself takes it out
// of reach of what it starts). The variable's value tells the child where the
// channel is (see platform/check_child.hpp). The child runs in a process
// group (POSIX) or job object (Windows) of its own, so that ending it ends
// everything it started; on Windows the job is killed when this process
// ends, and on Linux the child is killed when the thread that started it
// ends (the thread waits for it).

struct ChildSpec {
  std::string program;            // path of the executable (UTF-8)
  std::vector<std::string> args;  // arguments after the program name
  // channel_variable is set in the child to the channel's place followed by
  // ':' and channel_suffix.
  std::string channel_variable;
  std::string channel_suffix;
  // time_limit: when set, the child and everything it started are ended
  // once this much time has passed since the start.
  std::optional<std::chrono::milliseconds> time_limit = std::nullopt;
};

// ChildEnd: how the child ended. POSIX: an exit status or the signal that
// ended it. Windows: the 32-bit exit code (an unhandled exception's code
// arrives as such).
struct ChildEnd {
  enum class Kind : std::uint8_t { Exited, Signaled };
  Kind kind = Kind::Exited;
  std::uint32_t code = 0;
};

class ChildProcess {
 public:
  // start: the child, running. Returns the error of the start.
  static Result<std::unique_ptr<ChildProcess>> start(const ChildSpec& spec);
  // The destructor ends a child that is still running and waits for it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // read: the next bytes the child wrote to the channel, at most `size`;
  // 0 at the end of the channel (the child ended or closed it, or its time
  // limit ended it).
  Result<std::size_t> read(char* data, std::size_t size);
  // wait: the child's end, after the channel's end.
  Result<ChildEnd> wait();
  // timed_out: the time limit ended the child.
  bool timed_out() const;

  struct State;

 private:
  explicit ChildProcess(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// self_executable: the path of the running executable (/proc/self/exe;
// GetModuleFileNameW).
Result<std::string> self_executable();

// quote_windows_argument quotes one argument for a Windows command line so
// that the C runtime's parser yields it unchanged. Pure; tested on both
// platforms.
std::string quote_windows_argument(const std::string& arg);

}  // namespace platform
