// Process-wide facts from the OS: ids, clocks, the temporary directory, the
// environment, processors, the command line and the standard-output terminal
// query.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zelvane/platform/result.hpp"

namespace platform {

using u128 = unsigned __int128;

// format_u128 writes v in decimal without leading zeros ("0" for zero).
std::string format_u128(u128 v);

std::uint32_t process_id();

// process_running: whether a process with the id `pid` exists now. An id the
// system will not say anything about (no permission to ask, an id out of
// range) counts as running, so that a caller that removes what a dead
// process left never touches what a live one holds.
bool process_running(std::uint32_t pid);

// ClockBeforeEpoch: the system clock reads earlier than 1970-01-01 00:00:00
// UTC, by `early`.
struct ClockBeforeEpoch {
  std::chrono::nanoseconds early;
};

// system_time_nanos: whole nanoseconds since 1970-01-01 00:00:00 UTC (on
// Windows the clock counts 100 ns units, so the value ends in "00").
Result<u128, ClockBeforeEpoch> system_time_nanos();

// monotonic_now: a monotonic instant, for deadlines and execution times.
std::chrono::steady_clock::time_point monotonic_now();

// temp_dir: the temporary directory of the process (POSIX: TMPDIR, else
// /tmp; Windows: GetTempPathW), as UTF-8, possibly ending in a separator.
std::string temp_dir();

// The current thread's OS id (gettid / GetCurrentThreadId).
std::uint64_t current_thread_id();

// set_os_thread_name gives the current thread its OS-level name (Linux keeps
// at most 15 bytes; the name is cut at a UTF-8 boundary). Failures are ignored.
void set_os_thread_name(std::string_view name);

// logical_processors: the number the system reports (may be 0).
unsigned logical_processors();

// host_name: the machine's name as the system reports it ("localhost" when
// it reports none).
std::string host_name();

// An environment read that tells "absent", "not valid text" and a value apart.
struct EnvValue {
  enum class State : std::uint8_t { Absent, NotText, Value };
  State state = State::Absent;
  std::string value;  // UTF-8, set when state is Value

  bool present() const { return state == State::Value; }
};
EnvValue get_env(std::string_view name);

// command_line: the process arguments as UTF-8, the program path first.
// An argument that is not valid text is reported by its index.
struct InvalidArgument {
  std::size_t index;
  std::string lossy;  // the argument with U+FFFD in place of invalid parts
};
Result<std::vector<std::string>, InvalidArgument> command_line();

// stdout_is_terminal: POSIX isatty(1); Windows: the console-mode query, or a
// pipe named like an msys/cygwin pseudo-terminal.
bool stdout_is_terminal();

// random_bytes fills `out` from the system's random source (Linux getrandom,
// Windows BCryptGenRandom with the system's preferred generator), fit for
// values that must not be guessed.
Status<> random_bytes(std::span<unsigned char> out);

// ignore_sigpipe: POSIX only, so that a write to a closed pipe fails with
// BrokenPipe instead of ending the process. No-op on Windows.
void ignore_sigpipe();

// path_separator: '/' on POSIX, '\\' on Windows.
char path_separator();

// join_path: a + separator + b, the separator inserted only when `a` does not
// already end in one (on Windows '/' also counts as a separator).
std::string join_path(std::string_view a, std::string_view b);

// PathParts: a path cut after the separator before its last component, so
// that dir + name is the path again. `dir` keeps its separator (on Windows
// also a drive's colon, "C:" of "C:name") and is empty for a bare name.
struct PathParts {
  std::string dir;
  std::string name;
};
PathParts split_path(std::string_view path);

}  // namespace platform
