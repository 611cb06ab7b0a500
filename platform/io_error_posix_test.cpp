/*
 * Checks how errno values become IoErrors, using the numbers and message texts of the running
 * system. One test runs a table of numbers through kind_from_os_code; the other follows whole
 * errors from a number, or from errno itself, to their printed forms.
 */
#include <cerrno>

#include <gtest/gtest.h>

#include "zelvane/platform/io_error.hpp"

namespace platform {
namespace {

TEST(IoErrorPosix, ErrnoValuesMapToKinds) {
  const std::pair<int, ErrorKind> cases[] = {
      {ENOENT, ErrorKind::NotFound},
      {EACCES, ErrorKind::PermissionDenied},
      {EPERM, ErrorKind::PermissionDenied},
      {EEXIST, ErrorKind::AlreadyExists},
      {EPIPE, ErrorKind::BrokenPipe},
      {ENOSPC, ErrorKind::StorageFull},
      {EAGAIN, ErrorKind::WouldBlock},
      {EINTR, ErrorKind::Interrupted},
      {ENOTDIR, ErrorKind::NotADirectory},
      {EISDIR, ErrorKind::IsADirectory},
      {ELOOP, ErrorKind::FilesystemLoop},
      {EROFS, ErrorKind::ReadOnlyFilesystem},
      {ENOMEM, ErrorKind::OutOfMemory},
      {E2BIG, ErrorKind::ArgumentListTooLong},
      {ETXTBSY, ErrorKind::ExecutableFileBusy},
      {EXDEV, ErrorKind::CrossesDevices},
      {ENAMETOOLONG, ErrorKind::InvalidFilename},
      {ENOTEMPTY, ErrorKind::DirectoryNotEmpty},
      {ECONNREFUSED, ErrorKind::ConnectionRefused},
      {99999, ErrorKind::Uncategorized},
  };
  // Comparing names instead of enum values makes a failure print readable kinds, and the streamed
  // number tells which case failed.
  for (const auto& [number, kind] : cases) {
    EXPECT_EQ(kind_name(kind_from_os_code(number)), kind_name(kind)) << number;
  }
}

// The literal codes 2 and 13 and the English texts hold for Linux numbering and an untranslated
// locale.
TEST(IoErrorPosix, FromOsCodeCarriesTheSystemMessage) {
  EXPECT_EQ(IoError::from_os_code(ENOENT).debug(),
            R"(Os { code: 2, kind: NotFound, message: "No such file or directory" })");
  // Set directly before last_os_error(), since a library call in between could change errno.
  errno = EACCES;
  IoError last = IoError::last_os_error();
  EXPECT_EQ(last.os_code(), EACCES);
  EXPECT_EQ(last.display(), "Permission denied (os error 13)");
  // An unknown number still has a text.
  EXPECT_FALSE(IoError::from_os_code(99999).message().empty());
}

}  // namespace
}  // namespace platform
