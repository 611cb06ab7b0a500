// The names of the environment settings the runner reads, in one place: the
// settings that stand in for command-line options (runner/options/parse.hpp),
// the time-limit settings (runner/options/time_limits.hpp), the settings
// by which CI systems steer a run (runner/options/ci_settings.hpp), those
// of how each check runs and those of the run history
// (runner/options/run_settings.hpp).
#pragma once

#include <string_view>

namespace runner {

// Stand-ins for options. CHECK_PREVIEW opens the experimental options.
inline constexpr std::string_view kPreviewSetting = "CHECK_PREVIEW";
inline constexpr std::string_view kShuffleSetting = "CHECK_SHUFFLE";
inline constexpr std::string_view kShuffleSeedSetting = "CHECK_SHUFFLE_SEED";
inline constexpr std::string_view kNoCaptureSetting = "CHECK_NOCAPTURE";

// Time limits per check kind, WARN,CRITICAL in milliseconds.
inline constexpr std::string_view kTimeUnitSetting = "CHECK_TIME_UNIT";
inline constexpr std::string_view kTimeIntegrationSetting = "CHECK_TIME_INTEGRATION";
inline constexpr std::string_view kTimeDoctestSetting = "CHECK_TIME_DOCTEST";

// CI: sharding (ours, then Bazel's), the JUnit file, colour off by convention.
inline constexpr std::string_view kTotalShardsSetting = "CHECK_TOTAL_SHARDS";
inline constexpr std::string_view kShardIndexSetting = "CHECK_SHARD_INDEX";
inline constexpr std::string_view kBazelTotalShardsSetting = "TEST_TOTAL_SHARDS";
inline constexpr std::string_view kBazelShardIndexSetting = "TEST_SHARD_INDEX";
inline constexpr std::string_view kBazelShardStatusSetting = "TEST_SHARD_STATUS_FILE";
inline constexpr std::string_view kXmlOutputSetting = "XML_OUTPUT_FILE";
inline constexpr std::string_view kNoColorSetting = "NO_COLOR";

// How each check runs: how many at once, the stack of a check's thread, on a
// thread or in a child process, the time limit that ends a check's process,
// the extra tries of a failing check. (CHECK_BACKTRACE is read where a
// failure is reported, by the check library itself.)
inline constexpr std::string_view kThreadsSetting = "CHECK_THREADS";
inline constexpr std::string_view kMinStackSetting = "CHECK_MIN_STACK";
inline constexpr std::string_view kIsolationSetting = "CHECK_ISOLATION";
inline constexpr std::string_view kTimeoutSetting = "CHECK_TIMEOUT";
inline constexpr std::string_view kRetriesSetting = "CHECK_RETRIES";

// What a run remembers of earlier runs: the history file, which checks run
// again, the launch order and the deal of shards that it steers.
inline constexpr std::string_view kHistorySetting = "CHECK_HISTORY";
inline constexpr std::string_view kRerunSetting = "CHECK_RERUN";
inline constexpr std::string_view kOrderSetting = "CHECK_ORDER";
inline constexpr std::string_view kShardBalanceSetting = "CHECK_SHARD_BALANCE";

// Bazel's test protocol beside the shard settings: the --test_filter value,
// the file whose presence at the end tells Bazel that the run died early,
// the per-test temporary directory and the directory of outputs Bazel keeps
// beside the test log.
inline constexpr std::string_view kBazelTestFilterSetting = "TESTBRIDGE_TEST_ONLY";
inline constexpr std::string_view kBazelPrematureExitSetting = "TEST_PREMATURE_EXIT_FILE";
inline constexpr std::string_view kBazelTempDirSetting = "TEST_TMPDIR";
inline constexpr std::string_view kBazelOutputsDirSetting = "TEST_UNDECLARED_OUTPUTS_DIR";

// GitHub Actions: the runner's marker ("true" in every step), our switch that
// turns annotations and the summary off ("0"), and the job summary file of
// the step.
inline constexpr std::string_view kGithubActionsSetting = "GITHUB_ACTIONS";
inline constexpr std::string_view kGithubAnnotationsSetting = "CHECK_GITHUB_ANNOTATIONS";
inline constexpr std::string_view kGithubStepSummarySetting = "GITHUB_STEP_SUMMARY";

}  // namespace runner
