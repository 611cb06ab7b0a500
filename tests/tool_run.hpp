// How the checks run the zelvane tool: in which scratch directory (made in
// TEST_TMPDIR or the temporary directory), which executable (the build-time
// path, or ZELVANE_TOOL), with which time limit (ZELVANE_TOOL_TIMEOUT), and
// keeping what it wrote beside the manifest (zelvane.stdout, zelvane.stderr),
// and also under TEST_UNDECLARED_OUTPUTS_DIR when Bazel gives one, so that a
// failed run can be looked at without running it again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"
#include "platform/system.hpp"
#include "runner/options/environment.hpp"
#include "zelvane/platform/result.hpp"

namespace lint {

inline constexpr std::string_view kToolSetting = "ZELVANE_TOOL";
inline constexpr std::string_view kToolTimeoutSetting = "ZELVANE_TOOL_TIMEOUT";

// ToolSettings: the tool the checks run, its time limit, and the places
// Bazel gives a test for its files.
struct ToolSettings {
  std::string path;                             // absolute
  std::optional<std::chrono::seconds> timeout;  // absent: no limit
  std::optional<std::string> scratch_parent;    // absent: the temporary directory
  std::optional<std::string> outputs_dir;       // absent: the files stay in the scratch directory
};

// read_tool_settings: ZELVANE_TOOL (absent or empty: `build_path`; a relative
// path is made absolute against the current directory),
// ZELVANE_TOOL_TIMEOUT (absent or empty: no limit; otherwise a positive whole
// number of seconds), TEST_TMPDIR and TEST_UNDECLARED_OUTPUTS_DIR
// (runner::read_bazel_dirs). Returns the message of the error line for a bad
// value.
platform::Result<ToolSettings, std::string> read_tool_settings(const runner::EnvReader& env,
                                                               std::string_view build_path);

// ScratchNaming: where a scratch directory "zv-lint-int-{pid}-{nanos}" is
// made and what goes into its name.
struct ScratchNaming {
  std::string parent;
  std::uint32_t pid = 0;
  std::function<platform::Result<platform::u128, platform::ClockBeforeEpoch>()> clock;
};

// scratch_naming: this process's naming: TEST_TMPDIR when it was set at
// start, else the temporary directory; the process id; the system clock.
ScratchNaming scratch_naming();

// kMaxScratchAttempts: how often a taken name is tried again with a new time
// stamp; a clock that keeps returning a taken time stamp would retry for ever.
inline constexpr int kMaxScratchAttempts = 1000;

// ScratchMade: the scratch directory's path, or the step that failed with
// the error it met (in the member of that step).
struct ScratchMade {
  enum class Step : std::uint8_t { Done, Clock, Parent, Leaf };
  Step step = Step::Done;
  std::string path;
  platform::Result<platform::u128, platform::ClockBeforeEpoch> clock = platform::u128{0};
  platform::Status<> parent;
  platform::Status<> leaf;
};

// create_scratch_dir makes "{parent}/zv-lint-int-{pid}-{nanos}": the parents
// as needed, the leaf exclusively (owner only), so nobody else can have
// prepared it. When the name is taken (by another check, or by another run
// with the same process id, as in sandboxes that each start with the same
// id), the clock is read again for a new one, up to kMaxScratchAttempts
// times; then the leaf's AlreadyExists is the error.
ScratchMade create_scratch_dir(const ScratchNaming& naming);

// output_dir_name: a check's name as the name of its folder of kept files:
// characters no Windows file name may hold (control characters, <>:"/\|?*)
// become '_', and so do a trailing dot or space and a name of dots alone.
std::string output_dir_name(std::string_view check_name);

// tool_spec: how the tool is started for a check: the settings read when the
// program started (the build-time path and no limit before that), `args`,
// the scratch directory as working directory.
platform::ProcessSpec tool_spec(std::vector<std::string> args, const std::string& dir);

// run_tool_process runs `spec` and writes the tool's standard output and
// standard error to zelvane.stdout and zelvane.stderr in its working
// directory. With TEST_UNDECLARED_OUTPUTS_DIR set at start, those two and the
// manifest zelvane.toml are also copied to <that dir>/<check name>/ (a later
// run of the same check replaces them). When the time limit ended the tool,
// a line saying so goes to the check's output. A file that cannot be written
// costs a line there too, never the check.
platform::Result<platform::ProcessOutput, platform::ProcessError> run_tool_process(
    const platform::ProcessSpec& spec);

// output_text: the tool's output as text. Valid UTF-8 (the usual case) is
// the same string, taken without a copy; only ill-formed output is decoded
// into a new one, with U+FFFD for each ill-formed piece.
std::string output_text(std::string bytes);

}  // namespace lint
