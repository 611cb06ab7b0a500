// RunOptions: everything the command line (and the few environment settings
// that stand in for options) tells the runner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/model/outcome.hpp"
#include "runner/term/color_decision.hpp"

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
};

}  // namespace runner
