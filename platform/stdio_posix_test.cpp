#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/stdio.hpp"
#include "platform/system.hpp"

namespace platform {
namespace {

// StdoutRedirect points descriptor 1 (or `target`) at `fd` for the life of
// the object.
class StdoutRedirect {
 public:
  explicit StdoutRedirect(int fd, int target = STDOUT_FILENO)
      : target_(target), saved_(::dup(target)) {
    ::dup2(fd, target);
  }
  ~StdoutRedirect() {
    ::dup2(saved_, target_);
    ::close(saved_);
  }

 private:
  int target_;
  int saved_;
};

// StreamFacts: what the stream functions tell with descriptors 1 and 2
// pointed at `out` and `err`; gathered inside the redirection, checked
// after it (a failed expectation prints to standard output).
struct StreamFacts {
  bool out_pipe;
  bool err_pipe;
  bool shared;
  std::optional<bool> out_unread;
  std::optional<bool> err_unread;
};

StreamFacts facts_with(int out, int err) {
  StdoutRedirect to_out(out);
  StdoutRedirect to_err(err, STDERR_FILENO);
  return {std_stream_is_pipe(StdStream::Out), std_stream_is_pipe(StdStream::Err),
          std_streams_shared(), has_unread_bytes(StdStream::Out), has_unread_bytes(StdStream::Err)};
}

std::size_t drain(int fd) {
  char buffer[64];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

TEST(StdioPosix, StreamsToPipesSocketsAndFiles) {
  int one[2];
  int two[2];
  int sockets[2];
  ASSERT_EQ(::pipe(one), 0);
  ASSERT_EQ(::pipe(two), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  ASSERT_EQ(::write(one[1], "12345", 5), 5);
  ASSERT_EQ(::write(sockets[0], "abc", 3), 3);
  const int file = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);

  // One pipe behind both: shared, with its unread bytes on both; then a
  // reader takes them.
  const StreamFacts same = facts_with(one[1], one[1]);
  EXPECT_TRUE(same.out_pipe && same.err_pipe && same.shared);
  EXPECT_EQ(same.out_unread, std::optional<bool>(true));
  EXPECT_EQ(same.err_unread, std::optional<bool>(true));
  EXPECT_EQ(drain(one[0]), 5u);
  EXPECT_EQ(facts_with(one[1], two[1]).out_unread, std::optional<bool>(false));

  // Two pipes: not shared.
  const StreamFacts apart = facts_with(one[1], two[1]);
  EXPECT_TRUE(apart.out_pipe && apart.err_pipe);
  EXPECT_FALSE(apart.shared);

  // A socket: what the peer has not read yet.
  const StreamFacts socket = facts_with(sockets[0], one[1]);
  EXPECT_TRUE(socket.out_pipe);
  EXPECT_FALSE(socket.shared);
  EXPECT_EQ(socket.out_unread, std::optional<bool>(true));
  EXPECT_EQ(drain(sockets[1]), 3u);
  EXPECT_EQ(facts_with(sockets[0], one[1]).out_unread, std::optional<bool>(false));

  // A device: no pipe, nothing to tell; shared only with itself.
  const StreamFacts device = facts_with(file, one[1]);
  EXPECT_FALSE(device.out_pipe);
  EXPECT_FALSE(device.shared);
  EXPECT_EQ(device.out_unread, std::nullopt);
  EXPECT_TRUE(facts_with(file, file).shared);

  for (int fd : {one[0], one[1], two[0], two[1], sockets[0], sockets[1], file}) ::close(fd);
}

TEST(StdioPosix, WaitUntilReadSeesTheReaderTakeTheBytes) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "xy", 2), 2);
  bool before = true;
  bool after = false;
  {
    StdoutRedirect redirect(fds[1]);
    // Nobody reads: the wait gives up after its limit.
    before = wait_until_read(StdStream::Out, std::chrono::milliseconds(5));
    (void)drain(fds[0]);
    after = wait_until_read(StdStream::Out, std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(before);
  EXPECT_TRUE(after);
  ::close(fds[0]);
  ::close(fds[1]);
}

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
