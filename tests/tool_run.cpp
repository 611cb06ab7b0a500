#include "tests/tool_run.hpp"

#include <utility>

#include "check/capture.hpp"
#include "platform/fs.hpp"
#include "platform/system.hpp"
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

std::optional<std::string> configure(const runner::EnvReader& env) {
  auto settings = read_tool_settings(env, tool_path());
  if (!settings) return std::move(settings).error();
  g_settings = std::move(settings.value());
  return std::nullopt;
}

[[maybe_unused]] const bool kConfigured = runner::add_startup_step(&configure);

void keep_output(const std::string& dir, std::string_view name, std::string_view bytes) {
  const std::string file = platform::join_path(dir, name);
  platform::Status<> written = platform::write_file_nofollow(file, bytes);
  if (!written) {
    (void)check::print_out("could not keep the tool's output in " + file + ": " +
                           written.error().debug() + "\n");
  }
}

}  // namespace

platform::Result<ToolSettings, std::string> read_tool_settings(const runner::EnvReader& env,
                                                               std::string_view build_path) {
  ToolSettings settings{std::string(build_path), std::nullopt};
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
  if (timeout.present() && !timeout.value.empty()) {
    auto seconds = runner::parse_u64(timeout.value);
    if (!seconds || seconds.value() == 0) {
      return platform::err(std::string(kToolTimeoutSetting) + " is `" + timeout.value +
                           "`, should be a positive whole number of seconds");
    }
    const std::uint64_t limit =
        seconds.value() < kLongestTimeout ? seconds.value() : kLongestTimeout;
    settings.timeout = std::chrono::seconds(limit);
  }
  return settings;
}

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
  if (!ran.ok()) return ran;
  const platform::ProcessOutput& output = ran.value();
  keep_output(spec.working_dir, "zelvane.stdout", output.stdout_bytes);
  keep_output(spec.working_dir, "zelvane.stderr", output.stderr_bytes);
  if (output.timed_out && spec.time_limit) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*spec.time_limit).count();
    (void)check::print_out("the tool was stopped after " + std::to_string(seconds) + " second" +
                           (seconds == 1 ? "" : "s") + " (" + std::string(kToolTimeoutSetting) +
                           ")\n");
  }
  return ran;
}

std::string output_text(std::string bytes) {
  if (text::is_valid_utf8(bytes)) return bytes;
  return text::decode_lossy(bytes);
}

}  // namespace lint
