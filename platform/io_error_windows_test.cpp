/*
 * Checks how raw Win32 error numbers become ErrorKind values, and how an IoError built from such a
 * number, or from the thread's last error, reports its kind, code and system text.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "zelvane/platform/io_error.hpp"

namespace platform {
namespace {

TEST(IoErrorWindows, Win32CodesMapToKinds) {
  const std::pair<int, ErrorKind> cases[] = {
      {2, ErrorKind::NotFound},
      {3, ErrorKind::NotFound},
      {5, ErrorKind::PermissionDenied},
      {80, ErrorKind::AlreadyExists},
      {183, ErrorKind::AlreadyExists},
      {109, ErrorKind::BrokenPipe},
      {232, ErrorKind::BrokenPipe},
      {112, ErrorKind::StorageFull},
      {8, ErrorKind::OutOfMemory},
      {14, ErrorKind::OutOfMemory},
      {123, ErrorKind::InvalidFilename},
      {267, ErrorKind::NotADirectory},
      {145, ErrorKind::DirectoryNotEmpty},
      {99999, ErrorKind::Uncategorized},
  };
  // Kinds are compared by name so that a mismatch prints readable words, and the streamed code
  // tells which row failed.
  for (const auto& [code, kind] : cases) {
    EXPECT_EQ(kind_name(kind_from_os_code(code)), kind_name(kind)) << code;
  }
}

TEST(IoErrorWindows, FromOsCodeCarriesTheSystemMessageWithoutTrailingSpace) {
  IoError error = IoError::from_os_code(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(error.message().empty());
  EXPECT_NE(error.message().back(), '\n');
  EXPECT_NE(error.message().back(), ' ');
  // A search limited to position 0 is a prefix test, which leaves the system's own wording open.
  EXPECT_EQ(error.debug().rfind(R"(Os { code: 2, kind: NotFound, message: ")", 0), 0u)
      << error.debug();
  // Nothing may come between these two calls, since another API call could overwrite the thread's
  // last error.
  SetLastError(ERROR_ACCESS_DENIED);
  IoError last = IoError::last_os_error();
  EXPECT_EQ(last.os_code(), 5);
  EXPECT_EQ(last.kind(), ErrorKind::PermissionDenied);
}

}  // namespace
}  // namespace platform
