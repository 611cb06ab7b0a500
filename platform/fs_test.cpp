/*
 * Exercises the file and directory functions through their shared interface, without calls that
 * belong to one system. Each test builds its paths under a directory from make_temp_dir, sets up
 * files with write_file_nofollow and reads results back with read_file, so a fault in either of
 * those two can fail tests of other functions. Failures are compared by ErrorKind rather than by
 * system code, which lets the same expectations hold on POSIX and Windows.
 */
#include "platform/fs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/system.hpp"
#include "testing/run_program.hpp"

namespace platform {
namespace {

TEST(Fs, CreateDirAllCreatesParentsAndAcceptsAnExistingDirectory) {
  std::string base = zl_testing::make_temp_dir("zl-plat-fs-");
  std::string deep = join_path(join_path(join_path(base, "a"), "b"), "c");
  ASSERT_TRUE(create_dir_all(deep).ok());
  EXPECT_TRUE(is_directory(deep));
  // A second call must succeed although nothing is left to create.
  EXPECT_TRUE(create_dir_all(deep).ok());
  EXPECT_TRUE(create_dir_all(base).ok());

  std::string file = join_path(base, "file");
  ASSERT_TRUE(write_file_nofollow(file, "x").ok());
  // A plain file in the way is an error, unlike an existing directory, even though mkdir reports
  // EEXIST for both.
  auto on_file = create_dir_all(file);
  ASSERT_FALSE(on_file.ok());
  EXPECT_EQ(on_file.error().kind(), ErrorKind::AlreadyExists) << on_file.error().debug();
  EXPECT_FALSE(create_dir_all(join_path(file, "below")).ok());
}

TEST(Fs, CreateDirExclusiveRefusesAnythingPresent) {
  std::string base = zl_testing::make_temp_dir("zl-plat-fs-");
  std::string dir = join_path(base, "leaf");
  ASSERT_TRUE(create_dir_exclusive(dir).ok());
  EXPECT_TRUE(is_directory(dir));
  auto again = create_dir_exclusive(dir);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().kind(), ErrorKind::AlreadyExists) << again.error().debug();
  // The error must carry the system's own code, not a message made up by the library.
  EXPECT_EQ(again.error().shape(), IoError::Shape::Os);

  // Unlike create_dir_all, the exclusive form makes no parents.
  auto missing_parent = create_dir_exclusive(join_path(join_path(base, "none"), "leaf"));
  ASSERT_FALSE(missing_parent.ok());
  EXPECT_EQ(missing_parent.error().kind(), ErrorKind::NotFound) << missing_parent.error().debug();
}

TEST(Fs, WriteFileNofollowTruncatesALongerFile) {
  std::string path = join_path(zl_testing::make_temp_dir("zl-plat-fs-"), "zelvane.toml");
  ASSERT_TRUE(write_file_nofollow(path, std::string(10000, 'x')).ok());
  // Without truncation the 6 new bytes would be followed by 9994 old ones.
  ASSERT_TRUE(write_file_nofollow(path, "short\n").ok());
  auto text = read_file(path);
  ASSERT_TRUE(text.ok()) << text.error().debug();
  EXPECT_EQ(*text, "short\n");
  // Writing no bytes must still empty the file and count as success.
  ASSERT_TRUE(write_file_nofollow(path, "").ok());
  EXPECT_EQ(read_file(path).value(), "");
}

TEST(Fs, ReadFileAndQueriesOnMissingPaths) {
  std::string base = zl_testing::make_temp_dir("zl-plat-fs-");
  std::string missing = join_path(base, "missing");
  auto text = read_file(missing);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().kind(), ErrorKind::NotFound) << text.error().debug();
  EXPECT_FALSE(path_exists(missing));
  EXPECT_FALSE(is_directory(missing));
  EXPECT_TRUE(path_exists(base));

  // The length is given because the text starts with a zero byte, at which a plain C string would
  // end. The 9 bytes also hold a CR LF pair and bytes that are not valid UTF-8, so a text mode
  // conversion would show.
  std::string binary("\0\xFF\r\n\x80 end", 9);
  std::string file = join_path(base, "bytes");
  ASSERT_TRUE(write_file_nofollow(file, binary).ok());
  EXPECT_TRUE(path_exists(file));
  EXPECT_FALSE(is_directory(file));
  EXPECT_EQ(read_file(file).value(), binary);
}

TEST(Fs, OutputFileTruncatesAndWritesEverything) {
  std::string path = join_path(zl_testing::make_temp_dir("zl-plat-fs-"), "log.txt");
  ASSERT_TRUE(write_file_nofollow(path, std::string(5000, 'o')).ok());
  {
    // The inner scope destroys the file object, and so closes it, before the content is read back.
    auto file = OutputFile::create(path);
    ASSERT_TRUE(file.ok()) << file.error().debug();
    ASSERT_TRUE((*file)->write_all("one\n").ok());
    // 3 MiB is 48 times the 64 KiB buffer of read_file, so the read back also has to join many
    // pieces.
    ASSERT_TRUE((*file)->write_all(std::string(3 * 1024 * 1024, 'z')).ok());
  }
  auto text = read_file(path);
  ASSERT_TRUE(text.ok());
  // 4 bytes of "one\n" plus 3145728 of 'z' make 3145732; any remainder of the 5000 old bytes would
  // show in the start checked next.
  EXPECT_EQ(text->size(), 4 + 3 * 1024 * 1024u);
  EXPECT_EQ(text->substr(0, 5), "one\nz");

  // Opening for output creates the file but not its missing parent directories.
  auto in_missing_dir = OutputFile::create(join_path(join_path(path + "-dir", "x"), "log"));
  ASSERT_FALSE(in_missing_dir.ok());
  EXPECT_EQ(in_missing_dir.error().kind(), ErrorKind::NotFound);
}

TEST(Fs, OutputFileAppendKeepsWhatIsThereAndCreatesWhatIsNot) {
  const std::string dir = zl_testing::make_temp_dir("zl-plat-fs-");
  const std::string present = join_path(dir, "summary.md");
  ASSERT_TRUE(write_file_nofollow(present, "earlier\n").ok());
  const std::string missing = join_path(dir, "new.md");
  // The first round creates the missing file; the second reopens both and must keep what the first
  // wrote.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& path : {present, missing}) {
      auto file = OutputFile::append(path);
      ASSERT_TRUE(file.ok()) << file.error().debug();
      ASSERT_TRUE((*file)->write_all("run " + std::to_string(round) + "\n").ok());
    }
  }
  EXPECT_EQ(read_file(present).value(), "earlier\nrun 0\nrun 1\n");
  EXPECT_EQ(read_file(missing).value(), "run 0\nrun 1\n");
  EXPECT_FALSE(OutputFile::append(dir).ok());  // a directory
}

TEST(Fs, ListDirNamesEveryEntryButDotAndDotDot) {
  std::string base = zl_testing::make_temp_dir("zl-plat-fs-");
  auto empty = list_dir(base);
  ASSERT_TRUE(empty.ok()) << empty.error().debug();
  EXPECT_TRUE(empty->empty());

  ASSERT_TRUE(write_file_nofollow(join_path(base, "b.txt"), "x").ok());
  ASSERT_TRUE(write_file_nofollow(join_path(base, "a.xml.tmp-12"), "").ok());
  ASSERT_TRUE(create_dir_all(join_path(join_path(base, "sub"), "deeper")).ok());
  // The name is "café" in UTF-8, which on Windows has to survive the conversion to wide characters
  // and back.
  ASSERT_TRUE(write_file_nofollow(join_path(base, "caf\xC3\xA9"), "").ok());
  auto names = list_dir(base);
  ASSERT_TRUE(names.ok()) << names.error().debug();
  // The listing has no fixed order, so it is sorted before comparing. "deeper" must be absent:
  // only direct entries are named.
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"a.xml.tmp-12", "b.txt", "caf\xC3\xA9", "sub"}));

  auto missing = list_dir(join_path(base, "missing"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound) << missing.error().debug();
}

}  // namespace
}  // namespace platform
