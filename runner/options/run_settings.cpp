#include "runner/options/run_settings.hpp"

#include <string_view>
#include <utility>

#include "runner/options/number.hpp"
#include "runner/options/settings.hpp"

namespace runner {

namespace {

// value_of: the setting's value, or nothing when it is absent, empty or not
// valid text.
std::optional<std::string> value_of(const EnvReader& env, std::string_view name) {
  platform::EnvValue value = env(name);
  if (!value.present() || value.value.empty()) return std::nullopt;
  return std::move(value.value);
}

std::string quoted(std::string_view name, std::string_view value) {
  return std::string(name) + " is `" + std::string(value) + "`";
}

}  // namespace

platform::Result<RunSettings, std::string> read_run_settings(const EnvReader& env) {
  RunSettings settings;
  if (std::optional<std::string> isolation = value_of(env, kIsolationSetting)) {
    if (*isolation == "process") {
      settings.isolation = Isolation::Process;
    } else if (*isolation != "thread") {
      return platform::err(quoted(kIsolationSetting, *isolation) +
                           ", should be `thread` or `process`");
    }
  }
  if (std::optional<std::string> timeout = value_of(env, kTimeoutSetting)) {
    auto seconds = parse_u64(*timeout);
    if (!seconds || seconds.value() == 0) {
      return platform::err(quoted(kTimeoutSetting, *timeout) +
                           ", should be a positive whole number of seconds");
    }
    if (settings.isolation != Isolation::Process) {
      return platform::err(std::string(kTimeoutSetting) + " needs " +
                           std::string(kIsolationSetting) +
                           "=process: a check that runs on a thread cannot be stopped safely");
    }
    settings.timeout_seconds = seconds.value();
  }
  if (std::optional<std::string> retries = value_of(env, kRetriesSetting)) {
    auto count = parse_u64(*retries);
    if (!count || count.value() > kMaxRetries) {
      return platform::err(quoted(kRetriesSetting, *retries) +
                           ", should be a whole number from 0 to " + std::to_string(kMaxRetries));
    }
    settings.retries = static_cast<std::uint32_t>(count.value());
  }
  return settings;
}

void apply_run_settings(const RunSettings& settings, RunOptions& options) {
  options.isolation = settings.isolation;
  options.check_timeout_seconds = settings.timeout_seconds;
  options.retries = settings.retries;
}

}  // namespace runner
