/*
 * Exercises file writing and directory creation against a real Windows file system. Each test
 * takes its own directory from make_temp_dir, builds paths below it, and reads the result back
 * through read_file. The link test can skip itself, because making a symbolic link depends on the
 * system and its privileges.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/fs.hpp"
#include "platform/system.hpp"
#include "testing/run_program.hpp"

namespace platform {
namespace {

// Widens each byte to one wchar_t, which is right only for ASCII, so the temporary path must be
// ASCII too.
std::wstring wide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

TEST(FsWindows, WriteFileNofollowRefusesASymbolicLink) {
  std::string base = zl_testing::make_temp_dir("zl-plat-fs-");
  std::string target = join_path(base, "target");
  std::string link = join_path(base, "zelvane.toml");
  ASSERT_TRUE(write_file_nofollow(target, "original").ok());
  // Some systems (Wine among them) report success without making a link.
  CreateSymbolicLinkW(wide(link).c_str(), wide(target).c_str(),
                      SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  // GetFileAttributesW describes the link itself, not its target, so the reparse flag proves that
  // a link exists.
  DWORD attributes = GetFileAttributesW(wide(link).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "symbolic links unavailable";
  }
  auto written = write_file_nofollow(link, "redirected");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().kind(), ErrorKind::FilesystemLoop) << written.error().debug();
  // The refused write must also leave the target's bytes as they were.
  EXPECT_EQ(read_file(target).value(), "original");
}

TEST(FsWindows, ForwardSlashesAndUnicodeNamesWork) {
  std::string base = zl_testing::make_temp_dir("zl-plat-fs-");
  std::string dir = base + "/sub/caf\xC3\xA9 \xE2\x98\x83";
  ASSERT_TRUE(create_dir_all(dir).ok());
  std::string file = join_path(dir, "zelvane.toml");
  ASSERT_TRUE(write_file_nofollow(file, "x = 1\n").ok());
  EXPECT_EQ(read_file(file).value(), "x = 1\n");
  EXPECT_TRUE(is_directory(base + "\\sub\\caf\xC3\xA9 \xE2\x98\x83"));
}

}  // namespace
}  // namespace platform
