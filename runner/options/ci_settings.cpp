#include "runner/options/ci_settings.hpp"

#include <utility>

#include "platform/fs.hpp"
#include "runner/options/number.hpp"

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

// read_shard: the pair `total` / `index`, nothing when both are absent.
platform::Result<std::optional<Shard>, std::string> read_shard(const EnvReader& env,
                                                               std::string_view total_name,
                                                               std::string_view index_name) {
  const std::optional<std::string> total_text = value_of(env, total_name);
  const std::optional<std::string> index_text = value_of(env, index_name);
  if (!total_text && !index_text) return std::optional<Shard>();
  if (!total_text) {
    return platform::err(std::string(index_name) + " is set but " + std::string(total_name) +
                         " is not; both are needed to run a shard");
  }
  if (!index_text) {
    return platform::err(std::string(total_name) + " is set but " + std::string(index_name) +
                         " is not; both are needed to run a shard");
  }
  auto total = parse_u64(*total_text);
  if (!total || total.value() == 0) {
    return platform::err(quoted(total_name, *total_text) + ", should be a positive integer");
  }
  auto index = parse_u64(*index_text);
  if (!index) {
    return platform::err(quoted(index_name, *index_text) +
                         ", should be a number from 0 to one less than " + std::string(total_name));
  }
  if (index.value() >= total.value()) {
    return platform::err(quoted(index_name, *index_text) + ", should be below " +
                         std::string(total_name) + " (" + *total_text + ")");
  }
  return std::optional<Shard>(Shard{total.value(), index.value()});
}

}  // namespace

platform::Result<CiSettings, std::string> read_ci_settings(const EnvReader& env) {
  CiSettings settings;
  const bool ours = value_of(env, kTotalShardsSetting) || value_of(env, kShardIndexSetting);
  auto shard = ours ? read_shard(env, kTotalShardsSetting, kShardIndexSetting)
                    : read_shard(env, kBazelTotalShardsSetting, kBazelShardIndexSetting);
  if (!shard) return platform::err(std::move(shard).error());
  settings.shard = shard.value();
  const bool bazels =
      value_of(env, kBazelTotalShardsSetting) || value_of(env, kBazelShardIndexSetting);
  if (bazels) settings.shard_status_file = value_of(env, kBazelShardStatusSetting);
  settings.xml_output_file = value_of(env, kXmlOutputSetting);
  settings.no_color = value_of(env, kNoColorSetting).has_value();
  settings.test_filter = value_of(env, kBazelTestFilterSetting);
  settings.premature_exit_file = value_of(env, kBazelPrematureExitSetting);
  return settings;
}

platform::Result<BazelDirs, std::string> read_bazel_dirs(const EnvReader& env) {
  BazelDirs dirs;
  for (auto [name, dir] : {std::pair{kBazelTempDirSetting, &dirs.temp_dir},
                           std::pair{kBazelOutputsDirSetting, &dirs.outputs_dir}}) {
    const std::optional<std::string> value = value_of(env, name);
    if (!value) continue;
    auto absolute = platform::absolute_path(*value);
    if (!absolute) {
      return platform::err(
          quoted(name, *value) +
          ", which cannot be resolved against the current directory: " + absolute.error().debug());
    }
    *dir = std::move(absolute.value());
  }
  return dirs;
}

}  // namespace runner
