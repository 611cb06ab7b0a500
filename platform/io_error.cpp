// The OS-independent part of IoError: kind names and descriptions, the four
// shapes and their debug and display forms.
#include "zelvane/platform/io_error.hpp"

#include <array>
#include <utility>

#include "text/ascii.hpp"
#include "text/quote.hpp"

namespace platform {
namespace {

// Both views point at string literals, so what kind_name and kind_description return stays valid
// for the whole run of the program.
struct KindText {
  std::string_view name;
  std::string_view description;
};

// Indexed by ErrorKind; the order is the enum's order.
constexpr std::array<KindText, 42> kKindTexts{{
    {"NotFound", "entity not found"},
    {"PermissionDenied", "permission denied"},
    {"ConnectionRefused", "connection refused"},
    {"ConnectionReset", "connection reset"},
    {"HostUnreachable", "host unreachable"},
    {"NetworkUnreachable", "network unreachable"},
    {"ConnectionAborted", "connection aborted"},
    {"NotConnected", "not connected"},
    {"AddrInUse", "address in use"},
    {"AddrNotAvailable", "address not available"},
    {"NetworkDown", "network down"},
    {"BrokenPipe", "broken pipe"},
    {"AlreadyExists", "entity already exists"},
    {"WouldBlock", "operation would block"},
    {"NotADirectory", "not a directory"},
    {"IsADirectory", "is a directory"},
    {"DirectoryNotEmpty", "directory not empty"},
    {"ReadOnlyFilesystem", "read-only filesystem or storage medium"},
    {"FilesystemLoop", "filesystem loop or indirection limit (e.g. symlink loop)"},
    {"StaleNetworkFileHandle", "stale network file handle"},
    {"InvalidInput", "invalid input parameter"},
    {"InvalidData", "invalid data"},
    {"TimedOut", "timed out"},
    {"WriteZero", "write zero"},
    {"StorageFull", "no storage space"},
    {"NotSeekable", "seek on unseekable file"},
    {"QuotaExceeded", "quota exceeded"},
    {"FileTooLarge", "file too large"},
    {"ResourceBusy", "resource busy"},
    {"ExecutableFileBusy", "executable file busy"},
    {"Deadlock", "deadlock"},
    {"CrossesDevices", "cross-device link or rename"},
    {"TooManyLinks", "too many links"},
    {"InvalidFilename", "invalid filename"},
    {"ArgumentListTooLong", "argument list too long"},
    {"Interrupted", "operation interrupted"},
    {"Unsupported", "unsupported"},
    {"UnexpectedEof", "unexpected end of file"},
    {"OutOfMemory", "out of memory"},
    {"InProgress", "in progress"},
    {"Other", "other error"},
    {"Uncategorized", "uncategorized error"},
}};

// Ties the table's length to the enum, with Uncategorized as the last enumerator. A kind added on
// one side alone stops the build; two swapped rows do not, since only the count is compared.
static_assert(static_cast<std::size_t>(ErrorKind::Uncategorized) + 1 == kKindTexts.size());

// A value outside the enum falls back to the last row instead of reading past the table: 42
// becomes index 41, Uncategorized. A negative value turns into a huge std::size_t and takes the
// same path.
const KindText& kind_text(ErrorKind kind) {
  auto index = static_cast<std::size_t>(kind);
  if (index >= kKindTexts.size()) index = kKindTexts.size() - 1;
  return kKindTexts[index];
}

}  // namespace

std::string_view kind_name(ErrorKind kind) {
  return kind_text(kind).name;
}

std::string_view kind_description(ErrorKind kind) {
  return kind_text(kind).description;
}

// The caller supplies the kind; it is not derived from the code here. Only trailing space is cut
// from the message, so "No such file or directory \r\n" is stored without its last three
// characters.
IoError IoError::os(std::int32_t code, ErrorKind kind, std::string message) {
  IoError e(Shape::Os, kind);
  e.code_ = code;
  // Messages from the system end in a line break; the reports add their own.
  message.resize(text::trim_trailing_ascii_space(message).size());
  e.message_ = std::move(message);
  return e;
}

// The message is kept exactly as given, a trailing line break included, unlike in os().
IoError IoError::with_message(ErrorKind kind, std::string message) {
  IoError e(Shape::SimpleMessage, kind);
  e.message_ = std::move(message);
  return e;
}

IoError IoError::kind_only(ErrorKind kind) {
  return IoError(Shape::Simple, kind);
}

// The inner error is held through a shared pointer to const, so an IoError can contain another
// one, and copies of the outer error share it unchanged.
IoError IoError::custom(ErrorKind kind, IoError inner) {
  IoError e(Shape::Custom, kind);
  e.inner_ = std::make_shared<const IoError>(std::move(inner));
  return e;
}

// write_all returns this when a write reports success but takes no units, which would otherwise
// loop forever.
IoError IoError::write_zero() {
  return with_message(ErrorKind::WriteZero, "failed to write whole buffer");
}

// The code counts only in the Os shape. A Custom error that wraps an Os error gives nothing,
// because the inner error is not searched.
std::optional<std::int32_t> IoError::os_code() const {
  if (shape_ == Shape::Os) return code_;
  return std::nullopt;
}

// Custom recurses into the inner error, so nested errors print inside one another, as in "Custom {
// kind: Other, error: Kind(NotFound) }". Messages go through quote_debug, which keeps quotes and
// line breaks escaped.
std::string IoError::debug() const {
  std::string out;
  switch (shape_) {
    case Shape::Os:
      out = "Os { code: ";
      out += std::to_string(code_);
      out += ", kind: ";
      out += kind_name(kind_);
      out += ", message: ";
      out += text::quote_debug(message_);
      out += " }";
      break;
    case Shape::SimpleMessage:
      out = "Error { kind: ";
      out += kind_name(kind_);
      out += ", message: ";
      out += text::quote_debug(message_);
      out += " }";
      break;
    case Shape::Simple:
      out = "Kind(";
      out += kind_name(kind_);
      out += ")";
      break;
    case Shape::Custom:
      out = "Custom { kind: ";
      out += kind_name(kind_);
      out += ", error: ";
      // Without an inner error this prints the text that kind_only(ErrorKind::Other) would give.
      out += inner_ ? inner_->debug() : std::string("Kind(Other)");
      out += " }";
      break;
  }
  return out;
}

// For Custom only the inner error's text appears and the outer kind is dropped: wrapping os(-5,
// BrokenPipe, "it's gone") shows "it's gone (os error -5)".
std::string IoError::display() const {
  switch (shape_) {
    case Shape::Os:
      return message_ + " (os error " + std::to_string(code_) + ")";
    case Shape::SimpleMessage:
      return message_;
    case Shape::Simple:
      return std::string(kind_description(kind_));
    case Shape::Custom:
      return inner_ ? inner_->display() : std::string(kind_description(kind_));
  }
  // Reached only if shape_ holds none of the four values; it gives every path a return value.
  return std::string(kind_description(kind_));
}

}  // namespace platform
