// The zelvane command line: `zelvane lint [--json]`. run_command does the
// whole command on values (arguments in, manifest bytes from a reader, exit
// code and the two output texts out), so it is tested without a process;
// tool/main.cpp connects it to the OS.
#pragma once

#include <functional>
#include <span>
#include <string>

namespace tool {

inline constexpr int kExitClean = 0;     // no findings
inline constexpr int kExitFindings = 1;  // at least one finding
inline constexpr int kExitError = 2;     // usage error or unusable manifest

// ManifestRead: what reading ./zelvane.toml gave.
struct ManifestRead {
  enum class State { Found, Missing, Error };
  State state = State::Missing;
  std::string bytes;  // Found: the file's bytes
  std::string error;  // Error: the OS error, in readable form
};

using ManifestReader = std::function<ManifestRead()>;

struct CommandOutput {
  int exit_code = kExitError;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

// usage_text: the help, also shown after a usage error.
std::string usage_text();

// run_command runs the command line `args` (without the program name). The
// reader is called only for the lint command.
CommandOutput run_command(std::span<const std::string> args, const ManifestReader& read_manifest);

}  // namespace tool
