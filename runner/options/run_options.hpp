// RunOptions: everything the command line (and the few environment settings
// that stand in for options) tells the runner.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/model/color_mode.hpp"
#include "runner/model/outcome.hpp"

namespace runner {

enum class IgnoredMode : std::uint8_t { Normal, Include, Only };
enum class ReportFormat : std::uint8_t { Pretty, Terse, Json, Junit };
// Isolation: where a check runs: on a thread of the program (the default) or
// in a child process of its own.
enum class Isolation : std::uint8_t { Thread, Process };

// Shard: one of `total` shares of a selection, numbered from 0.
struct Shard {
  std::uint64_t total = 1;
  std::uint64_t index = 0;
};

// Rerun: which of the selected checks a run with a history runs first or
// alone: every one in its usual order, only those whose last recorded
// outcome was a failure, or those first and then the rest.
enum class Rerun : std::uint8_t { All, Failed, FailedFirst };

// RecalledCheck: the last record of a check in the run history.
struct RecalledCheck {
  Duration time{};  // of all its tries
  bool failed = false;
};

// RunRecall: what the run history tells the selection and the launch order.
struct RunRecall {
  // checks: the last record of each check the history holds, by name.
  std::map<std::string, RecalledCheck, std::less<>> checks;
  Rerun rerun = Rerun::All;
  // slowest_first: launch in decreasing order of the recorded time.
  bool slowest_first = false;
  // balance_shards: deal shards by recorded time instead of round-robin.
  bool balance_shards = false;

  const RecalledCheck* find(std::string_view name) const {
    auto found = checks.find(name);
    return found == checks.end() ? nullptr : &found->second;
  }
  bool last_failed(std::string_view name) const {
    const RecalledCheck* check = find(name);
    return check != nullptr && check->failed;
  }
};

struct RunOptions {
  bool list = false;
  std::vector<std::string> filters;
  bool exact = false;
  std::vector<std::string> skip;
  IgnoredMode ignored = IgnoredMode::Normal;
  bool run_checks = true;
  bool run_benchmarks = false;
  std::optional<std::string> log_file;
  bool no_capture = false;
  ColorMode color = ColorMode::Auto;
  ReportFormat format = ReportFormat::Pretty;
  bool show_output = false;
  bool shuffle = false;
  std::optional<std::uint64_t> shuffle_seed;
  std::optional<std::uint64_t> thread_count;  // never 0
  std::optional<TimeLimitOptions> time_limits;
  bool fail_fast = false;
  bool force_in_process = false;
  bool exclude_expected_failures = false;
  // shard: set from the environment's shard settings, never by an option.
  std::optional<Shard> shard;
  // Set from the environment's run settings (runner/options/run_settings.hpp).
  Isolation isolation = Isolation::Thread;
  std::optional<std::uint64_t> check_timeout_seconds;
  std::uint32_t retries = 0;
  // recall: set when the run has a history (CHECK_HISTORY).
  std::optional<RunRecall> recall;
};

}  // namespace runner
