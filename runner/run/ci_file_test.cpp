// CiFile and PrematureExitFile: what a run leaves where CI looks, after a
// normal end and after a run that died.
#include "runner/run/ci_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/system.hpp"
#include "testing/run_program.hpp"

namespace runner {
namespace {

std::vector<std::string> entries(const std::string& dir) {
  auto names = platform::list_dir(dir);
  EXPECT_TRUE(names.ok());
  std::vector<std::string> sorted = names.ok() ? names.value() : std::vector<std::string>{};
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

TEST(RemoveStaleTemporaries, RemovesOnlyWhatDeadRunsLeftOfTheSamePath) {
  const std::string dir = zl_testing::make_temp_dir("zl-ci-file-");
  const std::string own = std::to_string(platform::process_id());
  // 101 and 102 belong to dead runs, 200 to a live one.
  const std::set<std::uint32_t> live = {200};
  const std::vector<std::string> present = {
      "report.xml",             // the finished file of an earlier run
      "report.xml.tmp-101",     // dead: removed
      "report.xml.tmp-102",     // dead: removed
      "report.xml.tmp-200",     // alive: kept
      "report.xml.tmp-" + own,  // this process: kept
      "report.xml.tmp-0101",    // not a name a run writes: kept
      "report.xml.tmp-+101",
      "report.xml.tmp-101x",
      "report.xml.tmp-",
      "report.xml.tmp-99999999999",  // beyond any process id
      "other.xml.tmp-101",           // another path's: kept
      "report.xml.tmp-101.bak",
  };
  for (const std::string& name : present) {
    ASSERT_TRUE(platform::write_file_nofollow(platform::join_path(dir, name), "x").ok());
  }
  std::vector<std::uint32_t> asked;
  remove_stale_temporaries(platform::join_path(dir, "report.xml"), [&](std::uint32_t pid) {
    asked.push_back(pid);
    return live.count(pid) != 0;
  });

  std::vector<std::string> expected = present;
  expected.erase(std::remove_if(expected.begin(), expected.end(),
                                [](const std::string& name) {
                                  return name == "report.xml.tmp-101" ||
                                         name == "report.xml.tmp-102";
                                }),
                 expected.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(dir), expected);
  // Our own id is never even asked about.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{101, 102, 200}));
}

TEST(RemoveStaleTemporaries, AMissingDirectoryOrABareDirectoryPathIsNoError) {
  const std::string dir = zl_testing::make_temp_dir("zl-ci-file-");
  auto never = [](std::uint32_t) {
    ADD_FAILURE() << "nothing to ask about";
    return true;
  };
  remove_stale_temporaries(platform::join_path(platform::join_path(dir, "none"), "r.xml"), never);
  remove_stale_temporaries(platform::join_path(dir, ""), never);
  EXPECT_TRUE(entries(dir).empty());
}

TEST(CiFile, OpeningRemovesAStaleTemporaryAndCommitLeavesOnlyTheFile) {
  const std::string dir = zl_testing::make_temp_dir("zl-ci-file-");
  const std::string path = platform::join_path(dir, "report.xml");
  // A process id no system hands out here (Linux stops below 2^22, Windows
  // uses multiples of 4): the run that wrote it is certainly gone.
  ASSERT_TRUE(platform::write_file_nofollow(path + ".tmp-99999998", "<half").ok());
  auto opened = CiFile::open(path);
  ASSERT_TRUE(opened.ok()) << opened.error().debug();
  EXPECT_EQ(entries(dir),
            (std::vector<std::string>{"report.xml.tmp-" + std::to_string(platform::process_id())}));
  ASSERT_TRUE(opened.value()->commit("<done/>").ok());
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"report.xml"}));
  EXPECT_EQ(platform::read_file(path).value(), "<done/>");
}

TEST(PrematureExitFile, ExistsFromCreateToRemoveOrDestruction) {
  const std::string dir = zl_testing::make_temp_dir("zl-ci-file-");
  const std::string path = platform::join_path(dir, "premature");
  ASSERT_TRUE(platform::write_file_nofollow(path, "left by an earlier run").ok());
  {
    auto created = PrematureExitFile::create(path);
    ASSERT_TRUE(created.ok()) << created.error().debug();
    EXPECT_EQ(platform::read_file(path).value(), "");
    EXPECT_TRUE(created.value()->remove().ok());
    EXPECT_FALSE(platform::path_exists(path));
  }
  {
    auto created = PrematureExitFile::create(path);
    ASSERT_TRUE(created.ok());
    EXPECT_TRUE(platform::path_exists(path));
  }
  EXPECT_FALSE(platform::path_exists(path)) << "removed when dropped without remove()";

  auto unwritable = PrematureExitFile::create(platform::join_path(path, "below"));
  ASSERT_FALSE(unwritable.ok());
  EXPECT_EQ(unwritable.error().kind(), platform::ErrorKind::NotFound) << unwritable.error().debug();
}

}  // namespace
}  // namespace runner
