/*
 * Checks the parts of the file functions that rest on POSIX calls: the refusal to write through a
 * symbolic link, whether or not its target exists, and the permission bits of an exclusively
 * created directory.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/fs.hpp"
#include "platform/system.hpp"
#include "testing/run_program.hpp"

namespace platform {
namespace {

TEST(FsPosix, WriteFileNofollowRefusesASymbolicLink) {
  std::string base = zl_testing::make_temp_dir("zl-plat-fs-");
  std::string target = join_path(base, "target");
  std::string link = join_path(base, "zelvane.toml");
  ASSERT_TRUE(write_file_nofollow(target, "original").ok());
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

  auto written = write_file_nofollow(link, "redirected");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().kind(), ErrorKind::FilesystemLoop) << written.error().debug();
  // The error alone is not enough: an open that truncated the target before failing would show up
  // here.
  EXPECT_EQ(read_file(target).value(), "original");

  // A dangling link is refused as well, and nothing is created behind it.
  std::string dangling = join_path(base, "dangling");
  std::string nowhere = join_path(base, "nowhere");
  ASSERT_EQ(::symlink(nowhere.c_str(), dangling.c_str()), 0);
  EXPECT_FALSE(write_file_nofollow(dangling, "x").ok());
  EXPECT_FALSE(path_exists(nowhere));
}

TEST(FsPosix, CreateDirExclusiveUsesMode0700) {
  std::string dir = join_path(zl_testing::make_temp_dir("zl-plat-fs-"), "private");
  ASSERT_TRUE(create_dir_exclusive(dir).ok());
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries. The usual umasks, such as 022,
  // take nothing from 0700.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace platform
