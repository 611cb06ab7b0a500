#include <windows.h>

#include <gtest/gtest.h>

#include "platform/stdio.hpp"

namespace platform {
namespace {

// StdoutRedirect makes `h` the standard output handle for the life of the object.
class StdoutRedirect {
 public:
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
  const std::string bytes("caf\xC3\xA9 \xFF\r\n\0end", 13);
  {
    StdoutRedirect redirect(write_end);
    ASSERT_TRUE(write_stdout(bytes).ok());
  }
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

}  // namespace
}  // namespace platform
