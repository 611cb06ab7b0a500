// Settings by which CI systems steer a run from the environment: sharding
// (ours and Bazel's), a JUnit file beside the console report, and the
// convention that turns colour off. They are read once, after the command
// line, and each one that is absent leaves the run exactly as it would be
// without it.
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
  // create (only with Bazel's shard settings).
  std::optional<std::string> shard_status_file;
  // xml_output_file: where the JUnit file for CI readers goes.
  std::optional<std::string> xml_output_file;
  // no_color: a non-empty NO_COLOR; turns colour off under --color auto.
  bool no_color = false;
};

// read_ci_settings reads the settings above. Empty values count as absent.
// The pair CHECK_TOTAL_SHARDS / CHECK_SHARD_INDEX wins over Bazel's
// TEST_TOTAL_SHARDS / TEST_SHARD_INDEX when either of it is set. A pair with
// one half missing, a count that is not a positive decimal number, or an
// index that is not below the count is an error, returned as the message of
// an "error: " line.
platform::Result<CiSettings, std::string> read_ci_settings(const EnvReader& env);

}  // namespace runner
