/*
 * Pins down the parts of IoError that do not depend on the system: its two printed forms, its code
 * and the names of its kinds. The errors are built through the factory functions with literal
 * codes and messages, so no real system call has to fail. The expected strings are written out in
 * full, and a change in wording or punctuation therefore fails here.
 */
#include "zelvane/platform/io_error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// Each row holds an error with its debug and display text. The first row shows that os() trims the
// trailing " \r\n"; the InvalidData row shows that with_message keeps its "\n", escaped in debug
// and raw in display. The two Custom rows show display passing through to the inner error.
TEST(IoError, DebugFormsOfTheFourShapes) {
  struct Case {
    IoError error;
    const char* debug;
    const char* display;
  };
  const Case cases[] = {
      {IoError::os(2, ErrorKind::NotFound, "No such file or directory \r\n"),
       R"(Os { code: 2, kind: NotFound, message: "No such file or directory" })",
       "No such file or directory (os error 2)"},
      {IoError::with_message(ErrorKind::WriteZero, "failed to write whole buffer"),
       R"(Error { kind: WriteZero, message: "failed to write whole buffer" })",
       "failed to write whole buffer"},
      {IoError::kind_only(ErrorKind::NotFound), "Kind(NotFound)", "entity not found"},
      {IoError::custom(ErrorKind::Other,
                       IoError::with_message(ErrorKind::InvalidData, "bad \"x\"\n")),
       R"(Custom { kind: Other, error: Error { kind: InvalidData, message: "bad \"x\"\n" } })",
       "bad \"x\"\n"},
      {IoError::custom(ErrorKind::Uncategorized,
                       IoError::os(-5, ErrorKind::BrokenPipe, "it's gone")),
       R"(Custom { kind: Uncategorized, error: Os { code: -5, kind: BrokenPipe, message: "it's gone" } })",
       "it's gone (os error -5)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.debug(), c.debug);
    EXPECT_EQ(c.error.display(), c.display);
  }
}

TEST(IoError, OnlyOsErrorsCarryACode) {
  EXPECT_EQ(IoError::os(13, ErrorKind::PermissionDenied, "x").os_code(), 13);
  EXPECT_EQ(IoError::with_message(ErrorKind::Other, "x").os_code(), std::nullopt);
  EXPECT_EQ(IoError::kind_only(ErrorKind::Other).os_code(), std::nullopt);
  // The wrapped error has code 1, yet the wrapper reports none: os_code() looks at the outer shape
  // only.
  EXPECT_EQ(IoError::custom(ErrorKind::Other, IoError::os(1, ErrorKind::Other, "x")).os_code(),
            std::nullopt);
}

// The list is written independently of the name table, so it catches two swapped rows, which a
// check of the table's length cannot.
TEST(IoError, KindNamesFollowTheFixedOrder) {
  const char* expected =
      "NotFound PermissionDenied ConnectionRefused ConnectionReset HostUnreachable "
      "NetworkUnreachable ConnectionAborted NotConnected AddrInUse AddrNotAvailable NetworkDown "
      "BrokenPipe AlreadyExists WouldBlock NotADirectory IsADirectory DirectoryNotEmpty "
      "ReadOnlyFilesystem FilesystemLoop StaleNetworkFileHandle InvalidInput InvalidData TimedOut "
      "WriteZero StorageFull NotSeekable QuotaExceeded FileTooLarge ResourceBusy "
      "ExecutableFileBusy Deadlock CrossesDevices TooManyLinks InvalidFilename "
      "ArgumentListTooLong Interrupted Unsupported UnexpectedEof OutOfMemory InProgress Other "
      "Uncategorized";
  std::string names;
  // Walks the numeric values from 0 to Uncategorized, which works because the kinds are
  // consecutive and Uncategorized is the last.
  for (int k = 0; k <= static_cast<int>(ErrorKind::Uncategorized); ++k) {
    if (!names.empty()) names += ' ';
    names += kind_name(static_cast<ErrorKind>(k));
    EXPECT_FALSE(kind_description(static_cast<ErrorKind>(k)).empty());
  }
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace platform
