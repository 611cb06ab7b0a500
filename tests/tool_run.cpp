/*
 * At static initialisation a startup step is registered that reads the environment once into
 * `g_settings`, which the rest of the code then only reads. For a check, `scratch_naming` and
 * `create_scratch_dir` give a directory of its own, `tool_spec` combines that directory with the
 * settings, and `run_tool_process` runs the result. Captured output is written to the working
 * directory first and copied from there to the outputs directory. Trouble with keeping files is
 * printed and does not change the result of the run.
 */
#include "tests/tool_run.hpp"

#include <utility>

#include "check/capture.hpp"
#include "platform/fs.hpp"
#include "platform/system.hpp"
#include "runner/options/ci_settings.hpp"
#include "runner/options/number.hpp"
#include "runner/run/startup.hpp"
#include "tests/tool_path.hpp"
#include "text/utf8.hpp"

namespace lint {

namespace {

// A limit beyond any real run; it keeps deadlines far from the clock's end.
constexpr std::uint64_t kLongestTimeout = 1'000'000'000;

// g_settings: set once by the startup step, before any check thread exists,
// and only read afterwards.
std::optional<ToolSettings> g_settings;

// Startup step: nullopt means success, a string is the error message. `g_settings` is assigned
// only after the whole read succeeded, so a bad value leaves it empty rather than half filled.
std::optional<std::string> configure(const runner::EnvReader& env) {
  auto settings = read_tool_settings(env, tool_path());
  if (!settings) return std::move(settings).error();
  g_settings = std::move(settings.value());
  // Records the path after ZELVANE_TOOL was applied, the same one `tool_spec` will start.
  runner::set_run_property("tool", g_settings->path);
  return std::nullopt;
}

// The initialiser matters for its side effect of registering `configure` before main's own work;
// the bool itself is not read, hence the attribute.
[[maybe_unused]] const bool kConfigured = runner::add_startup_step(&configure);

void keep_output(const std::string& dir, std::string_view name, std::string_view bytes) {
  const std::string file = platform::join_path(dir, name);
  platform::Status<> written = platform::write_file_nofollow(file, bytes);
  if (!written) {
    (void)check::print_out("could not keep the tool's output in " + file + ": " +
                           written.error().debug() + "\n");
  }
}

// copy_to_outputs copies the kept files of the scratch directory `scratch`
// to the running check's folder in `outputs`. A file the run did not leave
// (no output from a tool that never started) is not copied, and a copy an
// earlier run of the same check left there is removed.
void copy_to_outputs(const std::string& outputs, const std::string& scratch) {
  const std::string dir =
      platform::join_path(outputs, output_dir_name(check::current_check_name()));
  // The folder must exist before the loop below writes into it. Giving up here costs one printed
  // line instead of one for each file.
  platform::Status<> made = platform::create_dir_all(dir);
  if (!made) {
    (void)check::print_out("could not keep the tool's files in " + dir + ": " +
                           made.error().debug() + "\n");
    return;
  }
  // The names are handled independently: a file that cannot be read or written does not stop the
  // ones after it.
  for (const std::string_view name : {"zelvane.toml", "zelvane.stdout", "zelvane.stderr"}) {
    auto bytes = platform::read_file(platform::join_path(scratch, name));
    if (!bytes) {
      // Not left by this run: no copy of an earlier run's file stays either.
      if (bytes.error().kind() == platform::ErrorKind::NotFound) {
        (void)platform::remove_file(platform::join_path(dir, name));
        continue;
      }
      (void)check::print_out("could not read " + platform::join_path(scratch, name) + ": " +
                             bytes.error().debug() + "\n");
      continue;
    }
    keep_output(dir, name, bytes.value());
  }
}

}  // namespace

// The settings are checked in the order tool, timeout, Bazel directories, and the first bad one
// ends the read, so only that one is reported.
platform::Result<ToolSettings, std::string> read_tool_settings(const runner::EnvReader& env,
                                                               std::string_view build_path) {
  ToolSettings settings{std::string(build_path), std::nullopt, std::nullopt, std::nullopt};
  const platform::EnvValue tool = env(kToolSetting);
  if (tool.state == platform::EnvValue::State::NotText) {
    return platform::err(std::string(kToolSetting) + " is not valid Unicode");
  }
  if (tool.present() && !tool.value.empty()) {
    auto absolute = platform::absolute_path(tool.value);
    if (!absolute) {
      return platform::err(
          std::string(kToolSetting) + " is `" + tool.value +
          "`, which cannot be resolved against the current directory: " + absolute.error().debug());
    }
    settings.path = std::move(absolute.value());
  }

  const platform::EnvValue timeout = env(kToolTimeoutSetting);
  if (timeout.state == platform::EnvValue::State::NotText) {
    return platform::err(std::string(kToolTimeoutSetting) + " is not valid Unicode");
  }
  // An empty value counts as unset. "0" parses but is refused, so a stored limit is at least one
  // second.
  if (timeout.present() && !timeout.value.empty()) {
    auto seconds = runner::parse_u64(timeout.value);
    if (!seconds || seconds.value() == 0) {
      return platform::err(std::string(kToolTimeoutSetting) + " is `" + timeout.value +
                           "`, should be a positive whole number of seconds");
    }
    // A larger number is lowered, not refused: 5000000000 becomes 1000000000. This also keeps the
    // value within the signed count of std::chrono::seconds.
    const std::uint64_t limit =
        seconds.value() < kLongestTimeout ? seconds.value() : kLongestTimeout;
    settings.timeout = std::chrono::seconds(limit);
  }

  auto dirs = runner::read_bazel_dirs(env);
  if (!dirs) return platform::err(std::move(dirs).error());
  settings.scratch_parent = std::move(dirs.value().temp_dir);
  settings.outputs_dir = std::move(dirs.value().outputs_dir);
  return settings;
}

// Testing `g_settings` first lets this work before the startup step has run; the temporary
// directory is used then too.
ScratchNaming scratch_naming() {
  std::string parent =
      g_settings && g_settings->scratch_parent ? *g_settings->scratch_parent : platform::temp_dir();
  return ScratchNaming{std::move(parent), platform::process_id(), &platform::system_time_nanos};
}

ScratchMade create_scratch_dir(const ScratchNaming& naming) {
  ScratchMade made;
  const std::string prefix = "zv-lint-int-" + std::to_string(naming.pid) + "-";
  // The loop has no end condition and leaves only through the returns: success, a failed step, or
  // the last allowed attempt. Each pass reads the clock anew, since the time stamp is the only
  // part of the name that changes.
  for (int attempt = 1;; ++attempt) {
    auto nanos = naming.clock();
    if (!nanos) {
      made.step = ScratchMade::Step::Clock;
      made.clock = std::move(nanos);
      return made;
    }
    made.path = platform::join_path(naming.parent, prefix + platform::format_u128(nanos.value()));
    made.parent = platform::create_dir_all(naming.parent);
    if (!made.parent) {
      made.step = ScratchMade::Step::Parent;
      return made;
    }
    // Creating the leaf is itself the test for a free name. Looking first and creating afterwards
    // would let two runs both find the name free and share the directory.
    made.leaf = platform::create_dir_exclusive(made.path);
    if (made.leaf) return made;
    // Only a taken name is worth another time stamp; any other error is returned at once.
    const bool taken = made.leaf.error().kind() == platform::ErrorKind::AlreadyExists;
    if (!taken || attempt >= kMaxScratchAttempts) {
      made.step = ScratchMade::Step::Leaf;
      return made;
    }
  }
}

std::string output_dir_name(std::string_view check_name) {
  std::string name(check_name);
  for (char& c : name) {
    // The cast keeps bytes from 0x80 up out of the control range where char is signed, so the
    // UTF-8 bytes of "café" stay as they are.
    const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    if (control || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
  }
  // This also catches the empty name, which becomes "_", so `back()` below has a character to look
  // at. ".." becomes "_..".
  if (name.find_first_not_of('.') == std::string::npos) return "_" + name;
  if (name.back() == '.' || name.back() == ' ') name.back() = '_';
  return name;
}

// The build-time path is only the starting value; once settings exist their path replaces it, and
// a time limit is set only when one was configured.
platform::ProcessSpec tool_spec(std::vector<std::string> args, const std::string& dir) {
  platform::ProcessSpec spec{std::string(tool_path()), std::move(args), dir, {}};
  if (g_settings) {
    spec.program = g_settings->path;
    if (g_settings->timeout) spec.time_limit = *g_settings->timeout;
  }
  return spec;
}

platform::Result<platform::ProcessOutput, platform::ProcessError> run_tool_process(
    const platform::ProcessSpec& spec) {
  auto ran = platform::run_process(spec);
  const std::optional<std::string> outputs = g_settings ? g_settings->outputs_dir : std::nullopt;
  if (!ran.ok()) {
    // There is no output to write when the process run failed, but the manifest is still worth
    // copying.
    if (outputs) copy_to_outputs(*outputs, spec.working_dir);
    return ran;
  }
  const platform::ProcessOutput& output = ran.value();
  // Both files must be written before the copy below, which reads them back from the working
  // directory.
  keep_output(spec.working_dir, "zelvane.stdout", output.stdout_bytes);
  keep_output(spec.working_dir, "zelvane.stderr", output.stderr_bytes);
  if (outputs) copy_to_outputs(*outputs, spec.working_dir);
  // A timeout is still a successful `ran` carrying the output so far; the note only explains the
  // stop and names the setting that controls it.
  if (output.timed_out && spec.time_limit) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*spec.time_limit).count();
    check::note_stop(
        check::stop_line("tool", static_cast<std::uint64_t>(seconds), kToolTimeoutSetting));
  }
  return ran;
}

// `bytes` is taken by value so that returning it moves the string; a caller avoids the copy by
// passing an rvalue.
std::string output_text(std::string bytes) {
  if (text::is_valid_utf8(bytes)) return bytes;
  return text::decode_lossy(bytes);
}

}  // namespace lint
