// The checks' scratch directories and the settings that place them and the
// tool's kept files: unique names when runs share a process id and a clock,
// TEST_TMPDIR and TEST_UNDECLARED_OUTPUTS_DIR as read at start, and the
// folder name of a check's kept files.
#include "tests/tool_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.hpp"
#include "platform/system.hpp"
#include "testing/run_program.hpp"

namespace lint {
namespace {

constexpr platform::u128 kInstant = static_cast<platform::u128>(1'700'000'000) * 1'000'000'000u;

// counting_clock: a clock of one run that starts at kInstant and advances
// one nanosecond per reading, as two runs started at the same instant would
// read it.
std::function<platform::Result<platform::u128, platform::ClockBeforeEpoch>()> counting_clock(
    std::shared_ptr<std::atomic<int>> reads) {
  return [reads]() -> platform::Result<platform::u128, platform::ClockBeforeEpoch> {
    return kInstant + static_cast<platform::u128>(reads->fetch_add(1));
  };
}

TEST(CreateScratchDir, RunsWithTheSameProcessIdAndClockGetTheirOwnDirectory) {
  const std::string parent = zl_testing::make_temp_dir("zl-scratch-");
  // Run A takes the first name; run B, same id, same instant, finds it
  // taken and reads its clock again.
  const ScratchMade a =
      create_scratch_dir({parent, 4711, counting_clock(std::make_shared<std::atomic<int>>(0))});
  const ScratchMade b =
      create_scratch_dir({parent, 4711, counting_clock(std::make_shared<std::atomic<int>>(0))});
  ASSERT_EQ(a.step, ScratchMade::Step::Done);
  ASSERT_EQ(b.step, ScratchMade::Step::Done);
  EXPECT_EQ(a.path, platform::join_path(parent, "zv-lint-int-4711-1700000000000000000"));
  EXPECT_EQ(b.path, platform::join_path(parent, "zv-lint-int-4711-1700000000000000001"));
  EXPECT_TRUE(platform::is_directory(a.path));
  EXPECT_TRUE(platform::is_directory(b.path));
}

TEST(CreateScratchDir, RacingRunsWithTheSameProcessIdNeverShareADirectory) {
  // Four runs of the same process id start at the same instant and each
  // makes 25 scratch directories as fast as it can.
  constexpr int kRuns = 4;
  constexpr int kPerRun = 25;
  const std::string parent = zl_testing::make_temp_dir("zl-scratch-race-");
  std::latch start(kRuns);
  std::mutex mutex;
  std::vector<ScratchMade> made;
  std::vector<std::thread> runs;
  for (int run = 0; run < kRuns; ++run) {
    runs.emplace_back([&, run] {
      const ScratchNaming naming{parent, 4711,
                                 counting_clock(std::make_shared<std::atomic<int>>(0))};
      start.arrive_and_wait();
      for (int i = 0; i < kPerRun; ++i) {
        ScratchMade one = create_scratch_dir(naming);
        // Each run writes into its own directories only.
        if (one.step == ScratchMade::Step::Done) {
          (void)platform::write_file_nofollow(platform::join_path(one.path, "owner"),
                                              std::to_string(run));
        }
        std::lock_guard<std::mutex> guard(mutex);
        made.push_back(std::move(one));
      }
    });
  }
  for (std::thread& run : runs) run.join();

  std::set<std::string> paths;
  const std::regex name("zv-lint-int-4711-17000000000000000[0-9]{2}");
  for (const ScratchMade& one : made) {
    ASSERT_EQ(one.step, ScratchMade::Step::Done) << one.path;
    paths.insert(one.path);
    EXPECT_TRUE(std::regex_match(platform::split_path(one.path).name, name)) << one.path;
  }
  EXPECT_EQ(paths.size(), static_cast<std::size_t>(kRuns * kPerRun)) << "no directory twice";
  auto listed = platform::list_dir(parent);
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed->size(), static_cast<std::size_t>(kRuns * kPerRun));
}

TEST(CreateScratchDir, AClockStuckOnATakenTimeStampEndsWithTheLeafsError) {
  const std::string parent = zl_testing::make_temp_dir("zl-scratch-stuck-");
  auto reads = std::make_shared<std::atomic<int>>(0);
  auto stuck = [reads]() -> platform::Result<platform::u128, platform::ClockBeforeEpoch> {
    ++*reads;
    return kInstant;
  };
  ASSERT_EQ(create_scratch_dir({parent, 7, stuck}).step, ScratchMade::Step::Done);
  *reads = 0;
  const ScratchMade again = create_scratch_dir({parent, 7, stuck});
  ASSERT_EQ(again.step, ScratchMade::Step::Leaf);
  ASSERT_FALSE(again.leaf.ok());
  EXPECT_EQ(again.leaf.error().kind(), platform::ErrorKind::AlreadyExists);
  EXPECT_EQ(reads->load(), kMaxScratchAttempts);
}

TEST(CreateScratchDir, EachFailingStepIsNamedWithItsError) {
  const std::string base = zl_testing::make_temp_dir("zl-scratch-fail-");
  auto early = []() -> platform::Result<platform::u128, platform::ClockBeforeEpoch> {
    return platform::err(platform::ClockBeforeEpoch{std::chrono::seconds(5)});
  };
  const ScratchMade clock = create_scratch_dir({base, 1, early});
  ASSERT_EQ(clock.step, ScratchMade::Step::Clock);
  ASSERT_FALSE(clock.clock.ok());
  EXPECT_EQ(clock.clock.error().early, std::chrono::seconds(5));

  // A file where the parent should be.
  const std::string file = platform::join_path(base, "a-file");
  ASSERT_TRUE(platform::write_file_nofollow(file, "x").ok());
  const ScratchMade parent =
      create_scratch_dir({platform::join_path(file, "below"), 1,
                          counting_clock(std::make_shared<std::atomic<int>>(0))});
  ASSERT_EQ(parent.step, ScratchMade::Step::Parent);
  EXPECT_FALSE(parent.parent.ok());

  // A missing parent is made, with every missing level.
  const std::string deep = platform::join_path(platform::join_path(base, "x"), "y");
  const ScratchMade made =
      create_scratch_dir({deep, 1, counting_clock(std::make_shared<std::atomic<int>>(0))});
  ASSERT_EQ(made.step, ScratchMade::Step::Done);
  EXPECT_TRUE(platform::is_directory(made.path));
}

runner::EnvReader reader(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) {
    auto it = values.find(std::string(name));
    if (it == values.end()) return platform::EnvValue{};
    return platform::EnvValue{platform::EnvValue::State::Value, it->second};
  };
}

TEST(ReadToolSettings, BazelsDirectoriesAreReadBesideTheTool) {
  auto none = read_tool_settings(reader({{"TEST_TMPDIR", ""}}), "/build/zelvane");
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(none.value().scratch_parent);
  EXPECT_FALSE(none.value().outputs_dir);

  auto cwd = platform::absolute_path("");
  ASSERT_TRUE(cwd.ok());
  const std::string temp = platform::join_path(cwd.value(), "bazel-tmp");
  auto given = read_tool_settings(
      reader({{"TEST_TMPDIR", temp}, {"TEST_UNDECLARED_OUTPUTS_DIR", "outputs"}}),
      "/build/zelvane");
  ASSERT_TRUE(given.ok()) << given.error();
  EXPECT_EQ(given.value().scratch_parent, std::optional<std::string>(temp));
  EXPECT_EQ(given.value().outputs_dir,
            std::optional<std::string>(platform::join_path(cwd.value(), "outputs")))
      << "relative: against the start directory";
  EXPECT_EQ(given.value().path, "/build/zelvane");
}

TEST(OutputDirName, KeepsNamesAFileSystemTakesAndMendsTheRest) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"lint_clean_manifest_exits_zero_and_emits_prompt",
       "lint_clean_manifest_exits_zero_and_emits_prompt"},
      {"words::title_case", "words__title_case"},
      {"a/b\\c<d>e\"f|g?h*i", "a_b_c_d_e_f_g_h_i"},
      {"tab\there", "tab_here"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"ends.", "ends_"},
      {"ends ", "ends_"},
      {".", "_."},
      {"..", "_.."},
      {"", "_"},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(output_dir_name(name), expected) << name;
  }
}

}  // namespace
}  // namespace lint
