/*
 * Turns environment settings into typed values that say how checks are run and what the run
 * history steers. Both readers take one setting at a time, match it against its accepted words or
 * range, and return at the first value they refuse, so a caller gets either a complete struct or a
 * single message. Run settings then reach RunOptions through a separate copying step.
 */
#include "runner/options/run_settings.hpp"

#include <string_view>
#include <utility>

#include "runner/options/ci_settings.hpp"
#include "runner/options/number.hpp"
#include "runner/options/settings.hpp"

namespace runner {

platform::Result<RunSettings, std::string> read_run_settings(const EnvReader& env) {
  RunSettings settings;
  if (std::optional<std::string> isolation = setting_value(env, kIsolationSetting)) {
    if (*isolation == "process") {
      settings.isolation = Isolation::Process;
    } else if (*isolation != "thread") {
      return platform::err(setting_quoted(kIsolationSetting, *isolation) +
                           ", should be `thread` or `process`");
    }
  }
  // Isolation has to be read before this block, because the dependency check below looks at the
  // value already stored in settings.
  if (std::optional<std::string> timeout = setting_value(env, kTimeoutSetting)) {
    auto seconds = parse_u64(*timeout);
    if (!seconds || seconds.value() == 0) {
      return platform::err(setting_quoted(kTimeoutSetting, *timeout) +
                           ", should be a positive whole number of seconds");
    }
    // The number is judged first, so a timeout of 0 without process isolation is reported as out
    // of range, not as lacking isolation.
    if (settings.isolation != Isolation::Process) {
      return platform::err(std::string(kTimeoutSetting) + " needs " +
                           std::string(kIsolationSetting) +
                           "=process: a check that runs on a thread cannot be stopped safely");
    }
    settings.timeout_seconds = seconds.value();
  }
  if (std::optional<std::string> retries = setting_value(env, kRetriesSetting)) {
    auto count = parse_u64(*retries);
    // The bound is tested on the 64-bit value, before the narrowing cast; otherwise 4294967296
    // would become 0 retries and be accepted.
    if (!count || count.value() > kMaxRetries) {
      return platform::err(setting_quoted(kRetriesSetting, *retries) +
                           ", should be a whole number from 0 to " + std::to_string(kMaxRetries));
    }
    settings.retries = static_cast<std::uint32_t>(count.value());
  }
  return settings;
}

platform::Result<HistorySettings, std::string> read_history_settings(const EnvReader& env) {
  HistorySettings settings;
  settings.path = setting_value(env, kHistorySetting);
  // Keeps the first setting seen that depends on a history, so the error names just one: rerun
  // before order, order before shard balance.
  std::optional<std::string_view> needs_history;
  if (std::optional<std::string> rerun = setting_value(env, kRerunSetting)) {
    if (*rerun == "failed") {
      settings.rerun = Rerun::Failed;
    } else if (*rerun == "failed-first") {
      settings.rerun = Rerun::FailedFirst;
    } else {
      return platform::err(setting_quoted(kRerunSetting, *rerun) +
                           ", should be `failed` or `failed-first`");
    }
    needs_history = kRerunSetting;
  }
  if (std::optional<std::string> order = setting_value(env, kOrderSetting)) {
    if (*order != "slowest-first") {
      return platform::err(setting_quoted(kOrderSetting, *order) + ", should be `slowest-first`");
    }
    settings.slowest_first = true;
    if (!needs_history) needs_history = kOrderSetting;
  }
  if (std::optional<std::string> balance = setting_value(env, kShardBalanceSetting)) {
    if (*balance != "time") {
      return platform::err(setting_quoted(kShardBalanceSetting, *balance) + ", should be `time`");
    }
    settings.balance_shards = true;
    if (!needs_history) needs_history = kShardBalanceSetting;
  }
  // Checked only after every word has been matched, so an unknown word is reported ahead of a
  // missing history path.
  if (needs_history && !settings.path) {
    return platform::err(std::string(*needs_history) + " needs " + std::string(kHistorySetting) +
                         ": it is steered by the times and outcomes of earlier runs");
  }
  return settings;
}

// Overwrites all three options even when the settings hold defaults, so earlier values in those
// fields do not survive.
void apply_run_settings(const RunSettings& settings, RunOptions& options) {
  options.isolation = settings.isolation;
  options.check_timeout_seconds = settings.timeout_seconds;
  options.retries = settings.retries;
}

}  // namespace runner
