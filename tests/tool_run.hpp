// How the checks run the zelvane tool: which executable (the build-time path,
// or ZELVANE_TOOL), with which time limit (ZELVANE_TOOL_TIMEOUT), and keeping
// what it wrote beside the manifest (zelvane.stdout, zelvane.stderr) so that
// a failed run can be looked at without running it again.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"
#include "runner/options/environment.hpp"
#include "zelvane/platform/result.hpp"

namespace lint {

inline constexpr std::string_view kToolSetting = "ZELVANE_TOOL";
inline constexpr std::string_view kToolTimeoutSetting = "ZELVANE_TOOL_TIMEOUT";

// ToolSettings: the tool the checks run and its time limit.
struct ToolSettings {
  std::string path;                             // absolute
  std::optional<std::chrono::seconds> timeout;  // absent: no limit
};

// read_tool_settings: ZELVANE_TOOL (absent or empty: `build_path`; a relative
// path is made absolute against the current directory) and
// ZELVANE_TOOL_TIMEOUT (absent or empty: no limit; otherwise a positive whole
// number of seconds). Returns the message of the error line for a bad value.
platform::Result<ToolSettings, std::string> read_tool_settings(const runner::EnvReader& env,
                                                               std::string_view build_path);

// tool_spec: how the tool is started for a check: the settings read when the
// program started (the build-time path and no limit before that), `args`,
// the scratch directory as working directory.
platform::ProcessSpec tool_spec(std::vector<std::string> args, const std::string& dir);

// run_tool_process runs `spec` and writes the tool's standard output and
// standard error to zelvane.stdout and zelvane.stderr in its working
// directory. When the time limit ended the tool, a line saying so goes to
// the check's output. A file that cannot be written costs a line there too,
// never the check.
platform::Result<platform::ProcessOutput, platform::ProcessError> run_tool_process(
    const platform::ProcessSpec& spec);

// output_text: the tool's output as text. Valid UTF-8 (the usual case) is
// the same string, taken without a copy; only ill-formed output is decoded
// into a new one, with U+FFFD for each ill-formed piece.
std::string output_text(std::string bytes);

}  // namespace lint
