/*
 * Turns environment settings into checked values. Both readers fetch their values through
 * setting_value, so absent, empty and non-text settings take the same path. The first bad shard
 * pair or unresolvable directory ends the reading, and the caller then gets the message alone,
 * without the settings read so far.
 */
#include "runner/options/ci_settings.hpp"

#include <utility>

#include "platform/fs.hpp"
#include "runner/options/number.hpp"

namespace runner {

namespace {

// read_shard: the pair `total` / `index`, nothing when both are absent.
platform::Result<std::optional<Shard>, std::string> read_shard(const EnvReader& env,
                                                               std::string_view total_name,
                                                               std::string_view index_name) {
  const std::optional<std::string> total_text = setting_value(env, total_name);
  const std::optional<std::string> index_text = setting_value(env, index_name);
  if (!total_text && !index_text) return std::optional<Shard>();
  // At least one half is set from here on, so each of the next two checks can name both the half
  // that is there and the one that is missing.
  if (!total_text) {
    return platform::err(std::string(index_name) + " is set but " + std::string(total_name) +
                         " is not; both are needed to run a shard");
  }
  if (!index_text) {
    return platform::err(std::string(total_name) + " is set but " + std::string(index_name) +
                         " is not; both are needed to run a shard");
  }
  auto total = parse_u64(*total_text);
  // A total of 0 parses but is refused here, since no index could be below it.
  if (!total || total.value() == 0) {
    return platform::err(setting_quoted(total_name, *total_text) +
                         ", should be a positive integer");
  }
  auto index = parse_u64(*index_text);
  if (!index) {
    return platform::err(setting_quoted(index_name, *index_text) +
                         ", should be a number from 0 to one less than " + std::string(total_name));
  }
  // Indexes count from 0: with a total of 4, index 3 passes and 4 is refused. The message shows
  // the total as it was written, so `+4` stays `+4`.
  if (index.value() >= total.value()) {
    return platform::err(setting_quoted(index_name, *index_text) + ", should be below " +
                         std::string(total_name) + " (" + *total_text + ")");
  }
  return std::optional<Shard>(Shard{total.value(), index.value()});
}

}  // namespace

std::optional<std::string> setting_value(const EnvReader& env, std::string_view name) {
  platform::EnvValue value = env(name);
  if (!value.present() || value.value.empty()) return std::nullopt;
  return std::move(value.value);
}

std::string setting_quoted(std::string_view name, std::string_view value) {
  return std::string(name) + " is `" + std::string(value) + "`";
}

platform::Result<CiSettings, std::string> read_ci_settings(const EnvReader& env) {
  CiSettings settings;
  // One half is enough to choose our pair, so a lone CHECK_SHARD_INDEX ends in an error from
  // read_shard instead of a silent fall back to Bazel's pair.
  const bool ours =
      setting_value(env, kTotalShardsSetting) || setting_value(env, kShardIndexSetting);
  auto shard = ours ? read_shard(env, kTotalShardsSetting, kShardIndexSetting)
                    : read_shard(env, kBazelTotalShardsSetting, kBazelShardIndexSetting);
  if (!shard) return platform::err(std::move(shard).error());
  settings.shard = shard.value();
  const bool bazels =
      setting_value(env, kBazelTotalShardsSetting) || setting_value(env, kBazelShardIndexSetting);
  if (bazels) settings.shard_status_file = setting_value(env, kBazelShardStatusSetting);
  settings.xml_output_file = setting_value(env, kXmlOutputSetting);
  settings.no_color = setting_value(env, kNoColorSetting).has_value();
  settings.test_filter = setting_value(env, kBazelTestFilterSetting);
  settings.premature_exit_file = setting_value(env, kBazelPrematureExitSetting);
  // An absent optional equals no string, so a missing GITHUB_ACTIONS gives false, while a missing
  // or empty CHECK_GITHUB_ANNOTATIONS leaves the annotations on.
  settings.github = setting_value(env, kGithubActionsSetting) == "true" &&
                    setting_value(env, kGithubAnnotationsSetting) != "0";
  if (settings.github) {
    settings.github_step_summary = setting_value(env, kGithubStepSummarySetting);
  }
  return settings;
}

platform::Result<BazelDirs, std::string> read_bazel_dirs(const EnvReader& env) {
  BazelDirs dirs;
  // Each name is paired with the address of the field it fills, so both directories go through the
  // same steps and the same error message.
  for (auto [name, dir] : {std::pair{kBazelTempDirSetting, &dirs.temp_dir},
                           std::pair{kBazelOutputsDirSetting, &dirs.outputs_dir}}) {
    const std::optional<std::string> value = setting_value(env, name);
    // An unset name leaves its field empty and does not stop the other one from being read.
    if (!value) continue;
    auto absolute = platform::absolute_path(*value);
    if (!absolute) {
      return platform::err(
          setting_quoted(name, *value) +
          ", which cannot be resolved against the current directory: " + absolute.error().debug());
    }
    *dir = std::move(absolute.value());
  }
  return dirs;
}

}  // namespace runner
