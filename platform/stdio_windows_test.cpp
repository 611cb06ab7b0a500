/*
 * Checks the stream functions against real pipes and files by swapping the process's standard
 * handles. Each test creates its handles, puts them in place through StdoutRedirect or facts_with,
 * and calls the platform functions, which look the handles up on each call. The original handles
 * are back before most expectations run, so a failure message does not land in the pipe or file
 * under test. The swap affects the whole process.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/fs.hpp"
#include "platform/stdio.hpp"
#include "platform/system.hpp"
#include "testing/run_program.hpp"

namespace platform {
namespace {

// StdoutRedirect makes `h` the standard output handle for the life of the object.
class StdoutRedirect {
 public:
  // Saves the current handle before replacing it; neither handle is owned or closed here, so the
  // caller must keep `h` open while the object lives.
  explicit StdoutRedirect(HANDLE h) : saved_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    SetStdHandle(STD_OUTPUT_HANDLE, h);
  }
  ~StdoutRedirect() { SetStdHandle(STD_OUTPUT_HANDLE, saved_); }

 private:
  HANDLE saved_;
};

TEST(StdioWindows, BytesReachAPipeUnchanged) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  // The explicit length keeps the bytes after the embedded NUL: 3 for "caf", 2 for the accented
  // letter, then a space, 0xFF, CR, LF, NUL and 3 for "end" make 13.
  const std::string bytes("caf\xC3\xA9 \xFF\r\n\0end", 13);
  {
    StdoutRedirect redirect(write_end);
    ASSERT_TRUE(write_stdout(bytes).ok());
  }
  // With the last write handle closed, ReadFile fails once the pipe is drained; otherwise the loop
  // below would block forever.
  CloseHandle(write_end);
  std::string got;
  char buffer[64];
  DWORD n = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) got.append(buffer, n);
  CloseHandle(read_end);
  EXPECT_EQ(got, bytes);
}

TEST(StdioWindows, AClosedPipeGivesBrokenPipe) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  CloseHandle(read_end);
  Status<> written;
  {
    StdoutRedirect redirect(write_end);
    written = write_stdout("lost");
  }
  CloseHandle(write_end);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().kind(), ErrorKind::BrokenPipe) << written.error().debug();
}

// StreamFacts: what the stream functions tell with the standard output and
// standard error handles set to `out` and `err`; gathered inside the
// change, checked after it.
struct StreamFacts {
  bool out_pipe;
  bool shared;
  std::optional<bool> out_unread;
};

// Both handles are restored before returning, and the facts are held by value, so callers can
// compare them afterwards.
StreamFacts facts_with(HANDLE out, HANDLE err) {
  HANDLE saved_out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE saved_err = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  SetStdHandle(STD_ERROR_HANDLE, err);
  StreamFacts facts{std_stream_is_pipe(StdStream::Out), std_streams_shared(),
                    has_unread_bytes(StdStream::Out)};
  SetStdHandle(STD_OUTPUT_HANDLE, saved_out);
  SetStdHandle(STD_ERROR_HANDLE, saved_err);
  return facts;
}

// Yields a different handle value for the same object, or null on failure because `copy` then
// keeps its initial value. The caller closes it.
HANDLE duplicate(HANDLE h) {
  HANDLE copy = nullptr;
  DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  return copy;
}

TEST(StdioWindows, StreamsToPipesAndFiles) {
  HANDLE read_one = nullptr, write_one = nullptr, read_two = nullptr, write_two = nullptr;
  ASSERT_TRUE(CreatePipe(&read_one, &write_one, nullptr, 0));
  ASSERT_TRUE(CreatePipe(&read_two, &write_two, nullptr, 0));
  HANDLE copy_one = duplicate(write_one);
  ASSERT_NE(copy_one, nullptr);

  // One handle, and a duplicate of it (as `2>&1` makes): shared.
  const StreamFacts same = facts_with(write_one, write_one);
  EXPECT_TRUE(same.out_pipe);
  EXPECT_TRUE(same.shared);
  // The values differ here, so the equality shortcut in std_streams_shared does not apply and the
  // object comparison has to find the match.
  EXPECT_TRUE(facts_with(write_one, copy_one).shared);
  // Two pipes: not shared. Nothing tells how much the reader took.
  const StreamFacts apart = facts_with(write_one, write_two);
  EXPECT_TRUE(apart.out_pipe);
  EXPECT_FALSE(apart.shared);
  EXPECT_EQ(apart.out_unread, std::nullopt);

  // A file opened twice is one file; two files are two.
  const std::string dir = zl_testing::make_temp_dir("zl-plat-stdio-");
  auto open_file = [](const std::string& path) {
    // OPEN_ALWAYS creates the file on the first call and opens it on the second. FILE_SHARE_WRITE
    // is needed for a second writer while the first handle is open.
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE a = open_file(join_path(dir, "a.txt"));
  HANDLE a_again = open_file(join_path(dir, "a.txt"));
  HANDLE b = open_file(join_path(dir, "b.txt"));
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(a_again, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  const StreamFacts file = facts_with(a, a_again);
  EXPECT_FALSE(file.out_pipe);
  EXPECT_TRUE(file.shared);
  EXPECT_FALSE(facts_with(a, b).shared);
  // A disk file paired with a pipe is rejected by file type, before any file index is read.
  EXPECT_FALSE(facts_with(a, write_one).shared);

  for (HANDLE h : {read_one, write_one, read_two, write_two, copy_one, a, a_again, b}) {
    CloseHandle(h);
  }
}

}  // namespace
}  // namespace platform
