// Settings that change how each check is run rather than which checks run:
// isolation (a check on a thread of the program or in a child process of its
// own), a time limit that ends a check's process, and retries of failing
// checks. They are read once, in run mode, before any check runs; each one
// that is absent leaves the run exactly as it would be without it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runner/model/environment.hpp"
#include "runner/options/run_options.hpp"
#include "zelvane/platform/result.hpp"

namespace runner {

// kMaxRetries: the largest number of extra tries CHECK_RETRIES accepts.
inline constexpr std::uint32_t kMaxRetries = 100;

struct RunSettings {
  Isolation isolation = Isolation::Thread;
  // timeout: whole seconds after which a check's process is ended.
  std::optional<std::uint64_t> timeout_seconds;
  // retries: extra tries of a check whose outcome is a failure.
  std::uint32_t retries = 0;
};

// read_run_settings reads CHECK_ISOLATION, CHECK_TIMEOUT and CHECK_RETRIES.
// Empty values count as absent. A value out of its range, or a time limit
// without process isolation, is an error, returned as the message of an
// "error: " line.
platform::Result<RunSettings, std::string> read_run_settings(const EnvReader& env);

// HistorySettings: the run history's file and what it steers.
struct HistorySettings {
  std::optional<std::string> path;
  Rerun rerun = Rerun::All;
  bool slowest_first = false;
  bool balance_shards = false;
};

// read_history_settings reads CHECK_HISTORY, CHECK_RERUN, CHECK_ORDER and
// CHECK_SHARD_BALANCE. Empty values count as absent. A value that is not one
// of the known words, or any of the last three without a history file, is
// an error, returned as the message of an "error: " line.
platform::Result<HistorySettings, std::string> read_history_settings(const EnvReader& env);

// apply_run_settings copies the settings into the run's options.
void apply_run_settings(const RunSettings& settings, RunOptions& options);

}  // namespace runner
