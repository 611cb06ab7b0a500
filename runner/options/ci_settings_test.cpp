// read_ci_settings: which settings count, which pair wins, what is refused.
#include "runner/options/ci_settings.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/system.hpp"

namespace runner {
namespace {

// Builds an EnvReader over a fixed map that the closure owns, so it does not depend on the
// caller's map. A name that is not in the map gives a default EnvValue, which stands for an absent
// setting. A name with an empty text gives the state Value, so a test can try "set but empty"
// apart from "not set".
EnvReader reader(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) {
    auto it = values.find(std::string(name));
    if (it == values.end()) return platform::EnvValue{};
    return platform::EnvValue{platform::EnvValue::State::Value, it->second};
  };
}

// Writes a shard as index/total, so index 3 of 4 becomes "3/4" and one string comparison covers
// both numbers.
std::string shard_of(const CiSettings& settings) {
  if (!settings.shard) return "none";
  return std::to_string(settings.shard->index) + "/" + std::to_string(settings.shard->total);
}

// The second map sets both halves of our pair to empty texts, and only the total of Bazel's. An
// empty half must count like a missing one: if it did not, read_shard would report half a pair or
// a bad number, and ok() would be false.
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

// Each row is run through read_ci_settings on its own. The second row shows that a leading plus is
// accepted: "+2" and "+0" give index 0 of 2.
TEST(ReadCiSettings, ShardPairsAndTheirPrecedence) {
  struct Case {
    std::map<std::string, std::string> values;
    // The expected result in the form shard_of writes, "none" included.
    std::string shard;
    // Whether shard_status_file must hold a value; the name in it is not compared.
    bool status_file;
  };
  const std::vector<Case> cases = {
      {{{"CHECK_TOTAL_SHARDS", "4"}, {"CHECK_SHARD_INDEX", "3"}}, "3/4", false},
      {{{"CHECK_TOTAL_SHARDS", "+2"}, {"CHECK_SHARD_INDEX", "+0"}}, "0/2", false},
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "1"}, {"TEST_SHARD_STATUS_FILE", "s"}},
       "1/3",
       true},
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "1"}}, "1/3", false},
      // Ours wins; Bazel still sees its status file, since Bazel fails a
      // sharded test that never makes it.
      {{{"TEST_TOTAL_SHARDS", "3"},
        {"TEST_SHARD_INDEX", "1"},
        {"TEST_SHARD_STATUS_FILE", "s"},
        {"CHECK_TOTAL_SHARDS", "5"},
        {"CHECK_SHARD_INDEX", "4"}},
       "4/5",
       true},
      // Ours wins, and Bazel's pair is then not checked: half of it, or a
      // value it would refuse, still asks for the status file.
      {{{"TEST_TOTAL_SHARDS", "3"},
        {"TEST_SHARD_STATUS_FILE", "s"},
        {"CHECK_TOTAL_SHARDS", "5"},
        {"CHECK_SHARD_INDEX", "4"}},
       "4/5",
       true},
      {{{"TEST_SHARD_INDEX", "9"},
        {"TEST_SHARD_STATUS_FILE", "s"},
        {"CHECK_TOTAL_SHARDS", "2"},
        {"CHECK_SHARD_INDEX", "1"}},
       "1/2",
       true},
      // Ours without Bazel's: no status file, though its name is set.
      {{{"TEST_SHARD_STATUS_FILE", "s"}, {"CHECK_TOTAL_SHARDS", "2"}, {"CHECK_SHARD_INDEX", "1"}},
       "1/2",
       false},
      // A status file without shards is left alone.
      {{{"TEST_SHARD_STATUS_FILE", "s"}}, "none", false},
  };
  for (const Case& c : cases) {
    auto settings = read_ci_settings(reader(c.values));
    // A refused row leaves the test here, because the checks below need a value; the message shows
    // why it was refused.
    ASSERT_TRUE(settings.ok()) << settings.error();
    EXPECT_EQ(shard_of(settings.value()), c.shard);
    EXPECT_EQ(settings.value().shard_status_file.has_value(), c.status_file) << c.shard;
  }
}

// CHECK_SHARD_INDEX alone selects our pair, so Bazel's complete pair (index 0 of 2) must not be
// used in its place. The whole message is compared, so a change to its wording in read_shard has
// to be made here too.
TEST(ReadCiSettings, OurPairIsCheckedEvenWhenBazelsIsFine) {
  auto settings = read_ci_settings(
      reader({{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "0"}, {"CHECK_SHARD_INDEX", "1"}}));
  ASSERT_FALSE(settings.ok());
  EXPECT_EQ(settings.error(),
            "CHECK_SHARD_INDEX is set but CHECK_TOTAL_SHARDS is not; both are needed to run a "
            "shard");
}

// NO_COLOR counts by being non-empty, so even "0" turns colour off. The relative path of the JUnit
// file must come back as given, unlike the directories of read_bazel_dirs, which are made
// absolute.
TEST(ReadCiSettings, JunitFileAndNoColor) {
  auto settings = read_ci_settings(reader({{"XML_OUTPUT_FILE", "out/r.xml"}, {"NO_COLOR", "0"}}));
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(settings.value().xml_output_file, std::optional<std::string>("out/r.xml"));
  EXPECT_TRUE(settings.value().no_color);
}

TEST(ReadCiSettings, BazelFilterAndPrematureExitFile) {
  auto settings = read_ci_settings(reader(
      {{"TESTBRIDGE_TEST_ONLY", "lint_json"}, {"TEST_PREMATURE_EXIT_FILE", "/t/premature"}}));
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(settings.value().test_filter, std::optional<std::string>("lint_json"));
  EXPECT_EQ(settings.value().premature_exit_file, std::optional<std::string>("/t/premature"));

  // The reader answers these two with the state Value, so only the check for an empty text in
  // setting_value turns them into nothing.
  auto empty =
      read_ci_settings(reader({{"TESTBRIDGE_TEST_ONLY", ""}, {"TEST_PREMATURE_EXIT_FILE", ""}}));
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty.value().test_filter);
  EXPECT_FALSE(empty.value().premature_exit_file);
}

// The summary path is read only once `github` has come out true, so a row that sets
// GITHUB_STEP_SUMMARY with annotations off must still give no summary.
TEST(ReadCiSettings, GithubActionsAndItsSwitch) {
  struct Case {
    std::map<std::string, std::string> env;
    bool github;
    std::optional<std::string> summary;
  };
  const std::vector<Case> cases = {
      {{{"GITHUB_ACTIONS", "true"}}, true, std::nullopt},
      {{{"GITHUB_ACTIONS", "true"}, {"GITHUB_STEP_SUMMARY", "/s/sum.md"}}, true, "/s/sum.md"},
      {{{"GITHUB_ACTIONS", "true"}, {"CHECK_GITHUB_ANNOTATIONS", "1"}}, true, std::nullopt},
      {{{"GITHUB_ACTIONS", "true"}, {"CHECK_GITHUB_ANNOTATIONS", ""}}, true, std::nullopt},
      // Off: the switch at 0 turns the summary off too.
      {{{"GITHUB_ACTIONS", "true"},
        {"CHECK_GITHUB_ANNOTATIONS", "0"},
        {"GITHUB_STEP_SUMMARY", "/s/sum.md"}},
       false,
       std::nullopt},
      // Only the runner's own "true" counts.
      {{{"GITHUB_ACTIONS", "TRUE"}, {"GITHUB_STEP_SUMMARY", "/s/sum.md"}}, false, std::nullopt},
      {{{"GITHUB_ACTIONS", "1"}}, false, std::nullopt},
      {{{"GITHUB_ACTIONS", ""}}, false, std::nullopt},
      {{{"GITHUB_STEP_SUMMARY", "/s/sum.md"}}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto settings = read_ci_settings(reader(c.env));
    ASSERT_TRUE(settings.ok());
    // The rows have no names, so the environment is printed to tell which one failed.
    EXPECT_EQ(settings.value().github, c.github) << ::testing::PrintToString(c.env);
    EXPECT_EQ(settings.value().github_step_summary, c.summary) << ::testing::PrintToString(c.env);
  }
}

TEST(ReadCiSettings, NotTextCountsAsAbsent) {
  // Leaves bytes in `value` for every name, so the test notices if they are used without asking
  // present(): "bytes" would be refused as a shard count, and settings.ok() would be false.
  const EnvReader not_text = [](std::string_view) {
    return platform::EnvValue{platform::EnvValue::State::NotText, "bytes"};
  };
  auto settings = read_ci_settings(not_text);
  ASSERT_TRUE(settings.ok());
  EXPECT_FALSE(settings.value().test_filter);
  EXPECT_FALSE(settings.value().premature_exit_file);
  EXPECT_FALSE(settings.value().shard);
  auto dirs = read_bazel_dirs(not_text);
  ASSERT_TRUE(dirs.ok());
  EXPECT_FALSE(dirs.value().temp_dir);
  EXPECT_FALSE(dirs.value().outputs_dir);
}

TEST(ReadBazelDirs, AbsentEmptyAbsoluteAndRelative) {
  auto none = read_bazel_dirs(reader({{"TEST_TMPDIR", ""}}));
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.value().temp_dir);
  EXPECT_FALSE(none.value().outputs_dir);

  // The empty path resolves to the current directory, the base that a relative setting is expected
  // to be joined to.
  auto cwd = platform::absolute_path("");
  ASSERT_TRUE(cwd.ok());
  // Built from the current directory so that it is absolute on every platform; a literal such as
  // /tmp would lack a drive on Windows.
  const std::string absolute = platform::join_path(cwd.value(), "bazel-tmp");
  // One call covers both forms: the absolute directory must come back unchanged, and `outputs`
  // must come back joined to the current directory, so from /w it would be /w/outputs.
  auto given = read_bazel_dirs(
      reader({{"TEST_TMPDIR", absolute}, {"TEST_UNDECLARED_OUTPUTS_DIR", "outputs"}}));
  ASSERT_TRUE(given.ok()) << given.error();
  EXPECT_EQ(given.value().temp_dir, std::optional<std::string>(absolute));
  EXPECT_EQ(given.value().outputs_dir,
            std::optional<std::string>(platform::join_path(cwd.value(), "outputs")));
}

}  // namespace
}  // namespace runner
