// Settings by which CI systems steer a run from the environment: sharding
// (ours and Bazel's), a JUnit file beside the console report, the convention
// that turns colour off, GitHub Actions' annotations and job summary, and
// the rest of Bazel's test protocol (its test
// filter, the premature-exit file, and the two directories a check may use).
// They are read once, after the command line, and each one that is absent
// leaves the run exactly as it would be without it.
#pragma once

#include <optional>
#include <string>

#include "runner/model/environment.hpp"
#include "runner/options/run_options.hpp"
#include "runner/options/settings.hpp"
#include "zelvane/platform/result.hpp"

namespace runner {

struct CiSettings {
  // shard: this process's share of the selection; absent without sharding.
  std::optional<Shard> shard;
  // shard_status_file: the file Bazel asks a sharding-aware program to
  // create; set whenever Bazel's shard settings are present, also when our
  // pair decides the deal (Bazel fails a sharded test that never makes it).
  std::optional<std::string> shard_status_file;
  // test_filter: Bazel's --test_filter; one more name filter when the
  // command line gives none.
  std::optional<std::string> test_filter;
  // premature_exit_file: created when a run starts and removed when it ends
  // normally, so that Bazel can tell a run that died early.
  std::optional<std::string> premature_exit_file;
  // xml_output_file: where the JUnit file for CI readers goes.
  std::optional<std::string> xml_output_file;
  // no_color: a non-empty NO_COLOR; turns colour off under --color auto.
  bool no_color = false;
  // github: GITHUB_ACTIONS is "true" and CHECK_GITHUB_ANNOTATIONS is not
  // "0": a run writes GitHub's workflow-command annotations.
  bool github = false;
  // github_step_summary: GITHUB_STEP_SUMMARY, the file a run appends its
  // Markdown summary to; only read when `github` is set.
  std::optional<std::string> github_step_summary;
};

// setting_value: a setting's value, or nothing when it is absent, empty or
// not valid text. setting_quoted: "NAME is `VALUE`", the start of the error
// line about a bad value. Shared by the readers of environment settings.
std::optional<std::string> setting_value(const EnvReader& env, std::string_view name);
std::string setting_quoted(std::string_view name, std::string_view value);

// read_ci_settings reads the settings above. Empty values, and values that
// are not valid text, count as absent. The pair CHECK_TOTAL_SHARDS /
// CHECK_SHARD_INDEX wins over Bazel's TEST_TOTAL_SHARDS / TEST_SHARD_INDEX
// when either of it is set (Bazel's pair is then not looked at, except that
// its presence asks for the status file). A pair with one half missing, a
// count that is not a positive decimal number, or an index that is not below
// the count is an error, returned as the message of an "error: " line.
platform::Result<CiSettings, std::string> read_ci_settings(const EnvReader& env);

// BazelDirs: the directories Bazel gives a test for files of its own.
struct BazelDirs {
  // temp_dir: TEST_TMPDIR, a private temporary directory of this test run.
  std::optional<std::string> temp_dir;
  // outputs_dir: TEST_UNDECLARED_OUTPUTS_DIR; what is written there Bazel
  // keeps beside the test log (as the archive outputs.zip).
  std::optional<std::string> outputs_dir;
};

// read_bazel_dirs reads TEST_TMPDIR and TEST_UNDECLARED_OUTPUTS_DIR (empty or
// not valid text: absent). A relative path is made absolute against the
// current directory; one that cannot be is returned as the message of an
// "error: " line.
platform::Result<BazelDirs, std::string> read_bazel_dirs(const EnvReader& env);

}  // namespace runner
