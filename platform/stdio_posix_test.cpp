#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/stdio.hpp"
#include "platform/system.hpp"

namespace platform {
namespace {

// StdoutRedirect points descriptor 1 at `fd` for the life of the object.
class StdoutRedirect {
 public:
  explicit StdoutRedirect(int fd) : saved_(::dup(STDOUT_FILENO)) { ::dup2(fd, STDOUT_FILENO); }
  ~StdoutRedirect() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

TEST(StdioPosix, BytesReachAPipeUnchanged) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string bytes("caf\xC3\xA9 \xFF\r\n\0end", 13);
  {
    StdoutRedirect redirect(fds[1]);
    ASSERT_TRUE(write_stdout(bytes).ok());
  }
  ::close(fds[1]);
  std::string got;
  char buffer[64];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
    got.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  EXPECT_EQ(got, bytes);
}

TEST(StdioPosix, AClosedPipeGivesBrokenPipe) {
  ignore_sigpipe();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  Status<> written;
  {
    StdoutRedirect redirect(fds[1]);
    written = write_stdout("lost");
  }
  ::close(fds[1]);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().kind(), ErrorKind::BrokenPipe) << written.error().debug();
}

TEST(StdioPosix, AFullDeviceGivesStorageFull) {
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  Status<> written;
  {
    StdoutRedirect redirect(full);
    written = write_stdout("x");
  }
  ::close(full);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().kind(), ErrorKind::StorageFull) << written.error().debug();
}

TEST(Stdio, LocksAreProcessWideAndRecursive) {
  EXPECT_EQ(&stdout_lock(), &stdout_lock());
  EXPECT_NE(&stdout_lock(), &stderr_lock());
  std::lock_guard outer(stdout_lock());
  std::lock_guard inner(stdout_lock());
}

}  // namespace
}  // namespace platform
