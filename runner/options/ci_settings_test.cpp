// read_ci_settings: which settings count, which pair wins, what is refused.
#include "runner/options/ci_settings.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace runner {
namespace {

EnvReader reader(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) {
    auto it = values.find(std::string(name));
    if (it == values.end()) return platform::EnvValue{};
    return platform::EnvValue{platform::EnvValue::State::Value, it->second};
  };
}

std::string shard_of(const CiSettings& settings) {
  if (!settings.shard) return "none";
  return std::to_string(settings.shard->index) + "/" + std::to_string(settings.shard->total);
}

TEST(ReadCiSettings, AbsentAndEmptySettingsChangeNothing) {
  for (const auto& values : {std::map<std::string, std::string>{},
                             std::map<std::string, std::string>{{"CHECK_TOTAL_SHARDS", ""},
                                                                {"CHECK_SHARD_INDEX", ""},
                                                                {"TEST_TOTAL_SHARDS", ""},
                                                                {"XML_OUTPUT_FILE", ""},
                                                                {"NO_COLOR", ""}}}) {
    auto settings = read_ci_settings(reader(values));
    ASSERT_TRUE(settings.ok());
    EXPECT_EQ(shard_of(settings.value()), "none");
    EXPECT_FALSE(settings.value().xml_output_file);
    EXPECT_FALSE(settings.value().shard_status_file);
    EXPECT_FALSE(settings.value().no_color);
  }
}

TEST(ReadCiSettings, ShardPairsAndTheirPrecedence) {
  struct Case {
    std::map<std::string, std::string> values;
    std::string shard;
    bool status_file;
  };
  const std::vector<Case> cases = {
      {{{"CHECK_TOTAL_SHARDS", "4"}, {"CHECK_SHARD_INDEX", "3"}}, "3/4", false},
      {{{"CHECK_TOTAL_SHARDS", "+2"}, {"CHECK_SHARD_INDEX", "+0"}}, "0/2", false},
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "1"}, {"TEST_SHARD_STATUS_FILE", "s"}},
       "1/3",
       true},
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "1"}}, "1/3", false},
      // Ours wins, and Bazel's status file is then not Bazel's business.
      {{{"TEST_TOTAL_SHARDS", "3"},
        {"TEST_SHARD_INDEX", "1"},
        {"TEST_SHARD_STATUS_FILE", "s"},
        {"CHECK_TOTAL_SHARDS", "5"},
        {"CHECK_SHARD_INDEX", "4"}},
       "4/5",
       false},
      // A status file without shards is left alone.
      {{{"TEST_SHARD_STATUS_FILE", "s"}}, "none", false},
  };
  for (const Case& c : cases) {
    auto settings = read_ci_settings(reader(c.values));
    ASSERT_TRUE(settings.ok()) << settings.error();
    EXPECT_EQ(shard_of(settings.value()), c.shard);
    EXPECT_EQ(settings.value().shard_status_file.has_value(), c.status_file) << c.shard;
  }
}

TEST(ReadCiSettings, OurPairIsCheckedEvenWhenBazelsIsFine) {
  auto settings = read_ci_settings(
      reader({{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "0"}, {"CHECK_SHARD_INDEX", "1"}}));
  ASSERT_FALSE(settings.ok());
  EXPECT_EQ(settings.error(),
            "CHECK_SHARD_INDEX is set but CHECK_TOTAL_SHARDS is not; both are needed to run a "
            "shard");
}

TEST(ReadCiSettings, JunitFileAndNoColor) {
  auto settings = read_ci_settings(reader({{"XML_OUTPUT_FILE", "out/r.xml"}, {"NO_COLOR", "0"}}));
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(settings.value().xml_output_file, std::optional<std::string>("out/r.xml"));
  EXPECT_TRUE(settings.value().no_color);
}

}  // namespace
}  // namespace runner
