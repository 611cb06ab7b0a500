// Files and directories on POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/fs.hpp"
#include "platform/internal/posix_support.hpp"

namespace platform {
namespace {

using internal::write_all_fd;

IoError last_error() {
  return IoError::last_os_error();
}

// open_fd opens `path`, starting again when a signal interrupts the call;
// -1 (errno set) on failure.
int open_fd(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// close_fd closes and reports a failure; EINTR on Linux still closes.
Status<> close_fd(int fd) {
  // EINTR counts as closed and the call is not repeated: the descriptor is already released, and
  // its number may by then belong to a file another thread opened.
  if (::close(fd) != 0 && errno != EINTR) return err(last_error());
  return {};
}

// Uses stat, so a link to a directory counts as a directory; a failed query of whatever cause
// gives false.
bool is_dir_at(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Owns the descriptor from construction on. The destructor has no way to report a failed close, so
// callers learn of errors only through write_all.
class PosixOutputFile final : public OutputFile {
 public:
  explicit PosixOutputFile(int fd) : fd_(fd) {}
  ~PosixOutputFile() override { ::close(fd_); }
  Status<> write_all(std::string_view bytes) override { return write_all_fd(fd_, bytes); }

 private:
  int fd_;
};

}  // namespace

// Tries the leaf first and walks up only on ENOENT. With only "a" present, "a/b/c" fails, the
// recursion makes "a/b", and the second mkdir makes "a/b/c".
Status<> create_dir_all(const std::string& path) {
  if (path.empty()) {
    return err(IoError::with_message(ErrorKind::InvalidInput, "empty path"));
  }
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  // Copied at once, because the stat inside is_dir_at may overwrite errno.
  int error = errno;
  if (error == EEXIST || error == EISDIR) {
    if (is_dir_at(path)) return {};
    return err(IoError::from_os_code(EEXIST));
  }
  if (error != ENOENT) return err(IoError::from_os_code(error));

  // A parent is missing: create it, then this one.
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  // Trailing slashes had to go first: "a/b/" would otherwise yield "a/b", the same directory, as
  // its own parent.
  std::size_t slash = trimmed.rfind('/');
  // No parent is left to create, as for "x" or "/x", so the recursion ends with the first error.
  if (slash == std::string::npos || slash == 0) return err(IoError::from_os_code(error));
  ZL_TRY(create_dir_all(trimmed.substr(0, slash)));
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  error = errno;
  // Another process may have created the directory since the first attempt; that is still success.
  if ((error == EEXIST || error == EISDIR) && is_dir_at(path)) return {};
  return err(IoError::from_os_code(error));
}

Status<> create_dir_exclusive(const std::string& path) {
  // One mkdir both tests and creates, so two processes racing for the same path cannot both
  // succeed.
  if (::mkdir(path.c_str(), 0700) != 0) return err(last_error());
  return {};
}

Status<> write_file_nofollow(const std::string& path, std::string_view bytes) {
  // With O_NOFOLLOW the open fails on a link before O_TRUNC can empty its target. Mode 0600
  // applies only to a file created here; an existing one keeps its mode.
  const int fd = open_fd(path, O_CREAT | O_TRUNC | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return err(last_error());
  auto written = write_all_fd(fd, bytes);
  auto closed = close_fd(fd);
  // The descriptor is closed either way, and the earlier write error wins over a close error.
  if (!written.ok()) return written;
  return closed;
}

Result<std::string> read_file(const std::string& path) {
  const int fd = open_fd(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return err(last_error());
  std::string out;
  struct stat st {};
  // The size only saves reallocations. The loop reads until end of file, so a file that grows or
  // reports size 0 is still read whole.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    out.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buffer[64 * 1024];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    // Taken before close, which may change errno.
    IoError error = last_error();
    ::close(fd);
    return err(std::move(error));
  }
  ::close(fd);
  return out;
}

Result<std::vector<std::string>> list_dir(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return err(last_error());
  std::vector<std::string> names;
  while (true) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) return err(IoError::from_os_code(error));
  return names;
}

bool is_directory(const std::string& path) {
  return is_dir_at(path);
}

bool path_exists(const std::string& path) {
  struct stat st {};
  // Follows links, so a dangling link reports false, as does a path that may not be searched.
  return ::stat(path.c_str(), &st) == 0;
}

Result<std::unique_ptr<OutputFile>> OutputFile::create(const std::string& path) {
  const int fd = open_fd(path, O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return err(last_error());
  return std::unique_ptr<OutputFile>(std::make_unique<PosixOutputFile>(fd));
}

Result<std::unique_ptr<OutputFile>> OutputFile::append(const std::string& path) {
  // O_APPEND moves to the current end at each write, so text added meanwhile by another program is
  // not overwritten.
  const int fd = open_fd(path, O_CREAT | O_APPEND | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return err(last_error());
  return std::unique_ptr<OutputFile>(std::make_unique<PosixOutputFile>(fd));
}

Result<std::string> absolute_path(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string cwd(4096, '\0');
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    // ERANGE means the buffer is too small: 4096 bytes become 8192, and so on. Other errors are
    // final.
    if (errno != ERANGE) return err(IoError::last_os_error());
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(std::strlen(cwd.c_str()));
  if (path.empty()) return cwd;
  // In the root directory cwd is already "/", and "x" must become "/x", not "//x".
  if (cwd.back() != '/') cwd += '/';
  return cwd + path;
}

Status<> rename_replacing(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return err(IoError::last_os_error());
  return {};
}

Status<> remove_file(const std::string& path) {
  // unlink removes a link itself and leaves its target alone.
  if (::unlink(path.c_str()) != 0) return err(IoError::last_os_error());
  return {};
}

}  // namespace platform
