// IoError: the one error type of every OS operation. It carries an error kind
// (the fixed list below, in its fixed order), and one of four shapes: an OS
// error (code, kind, system message), a kind with a fixed message, a kind
// alone, or a kind wrapping another error. Its debug form is what failure
// reports and the runner's I/O error line print.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zelvane {

enum class ErrorKind : std::uint8_t {
  NotFound,
  PermissionDenied,
  ConnectionRefused,
  ConnectionReset,
  HostUnreachable,
  NetworkUnreachable,
  ConnectionAborted,
  NotConnected,
  AddrInUse,
  AddrNotAvailable,
  NetworkDown,
  BrokenPipe,
  AlreadyExists,
  WouldBlock,
  NotADirectory,
  IsADirectory,
  DirectoryNotEmpty,
  ReadOnlyFilesystem,
  FilesystemLoop,
  StaleNetworkFileHandle,
  InvalidInput,
  InvalidData,
  TimedOut,
  WriteZero,
  StorageFull,
  NotSeekable,
  QuotaExceeded,
  FileTooLarge,
  ResourceBusy,
  ExecutableFileBusy,
  Deadlock,
  CrossesDevices,
  TooManyLinks,
  InvalidFilename,
  ArgumentListTooLong,
  Interrupted,
  Unsupported,
  UnexpectedEof,
  OutOfMemory,
  InProgress,
  Other,
  Uncategorized,
};

// kind_name returns the kind's name as debug forms print it ("NotFound").
std::string_view kind_name(ErrorKind kind);

// kind_description returns a short lower-case sentence for the kind, used by
// the display form of errors that carry no message ("entity not found").
std::string_view kind_description(ErrorKind kind);

class IoError {
 public:
  enum class Shape : std::uint8_t { Os, SimpleMessage, Simple, Custom };

  // os builds an OS error; the message has trailing white space removed.
  static IoError os(std::int32_t code, ErrorKind kind, std::string message);
  // from_os_code maps a native error code (errno on POSIX, a Win32 error
  // code on Windows) to its kind and system message. Implemented per platform.
  static IoError from_os_code(std::int32_t code);
  // last_os_error reads errno or GetLastError() of the calling thread.
  static IoError last_os_error();
  static IoError with_message(ErrorKind kind, std::string message);
  static IoError kind_only(ErrorKind kind);
  static IoError custom(ErrorKind kind, IoError inner);
  // write_zero: a write that accepted no bytes,
  // `Error { kind: WriteZero, message: "failed to write whole buffer" }`.
  static IoError write_zero();

  Shape shape() const { return shape_; }
  ErrorKind kind() const { return kind_; }
  std::optional<std::int32_t> os_code() const;
  const std::string& message() const { return message_; }

  // debug: `Os { code: 2, kind: NotFound, message: "..." }`,
  // `Error { kind: WriteZero, message: "..." }`, `Kind(NotFound)` or
  // `Custom { kind: Other, error: <inner debug> }`.
  std::string debug() const;
  // display: the human form ("No such file or directory (os error 2)").
  std::string display() const;

 private:
  IoError(Shape shape, ErrorKind kind) : shape_(shape), kind_(kind) {}

  Shape shape_;
  ErrorKind kind_;
  std::int32_t code_ = 0;
  std::string message_;
  std::shared_ptr<const IoError> inner_;
};

// kind_from_os_code maps a native error code to a kind (one table per
// platform, in io_error_posix.cpp / io_error_windows.cpp).
ErrorKind kind_from_os_code(std::int32_t code);

}  // namespace zelvane
