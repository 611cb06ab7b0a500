// The message table and the positions of errors (see json/error.hpp).
#include "json/error.hpp"

#include <charconv>
#include <iterator>

#include "text/quote.hpp"

namespace json {

namespace {

// Indexed by the numeric value of ErrorCode, so the entries must stand in the order of the
// enumerators.
constexpr std::string_view kMessages[] = {
    "EOF while parsing a list",
    "EOF while parsing an object",
    "EOF while parsing a string",
    "EOF while parsing a value",
    "expected `:`",
    "expected `,` or `]`",
    "expected `,` or `}`",
    "expected ident",
    "expected value",
    "invalid escape",
    "invalid number",
    "number out of range",
    "invalid unicode code point",
    "control character (\\u0000-\\u001F) found while parsing a string",
    "key must be a string",
    "lone leading surrogate in hex escape",
    "trailing comma",
    "trailing characters",
    "unexpected end of hex escape",
    "recursion limit exceeded",
};
// Compares counts only: two swapped entries still compile, and a code added after
// RecursionLimitExceeded must take its place here.
static_assert(std::size(kMessages) ==
              static_cast<std::size_t>(ErrorCode::RecursionLimitExceeded) + 1);

void append_size(std::string& out, std::size_t value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars writes no terminator, so the append stops at end.ptr.
  out.append(buffer, end.ptr);
}

}  // namespace

std::string_view message(ErrorCode code) noexcept {
  return kMessages[static_cast<std::size_t>(code)];
}

std::string JsonError::debug() const {
  std::string out = "Error(";
  out += text::quote_debug(message);
  out += ", line: ";
  append_size(out, line);
  out += ", column: ";
  append_size(out, column);
  out += ')';
  return out;
}

JsonError error_at(ErrorCode code, std::string_view text, std::size_t offset) {
  JsonError error;
  error.message = std::string(message(code));
  std::size_t line = 1;
  std::size_t line_start = 0;
  // The loop ends only on equality, so offset must not exceed text.size(). A line feed at offset
  // itself is not counted.
  for (std::size_t i = 0; i != offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  error.line = line;
  // In "[1,\n x" the second line starts at 4: offset 5, the x, gives 5 - 4 + 1 = 2, and offset 6,
  // the end, gives 6 - 4 + 0 = 2.
  error.column = offset - line_start + (offset == text.size() ? 0 : 1);
  return error;
}

}  // namespace json
