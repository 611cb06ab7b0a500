// Why a text is not a JSON document: the reader's error codes, their one
// message table, and the error value parse_json returns.
//
// Positions are tracked in one place. The reader records only the byte at
// which it detected an error (or the end of the text); error_at turns that
// offset into a line and a column once, by this convention: `line` is 1 plus
// the number of line feeds before the error byte; `column` counts the bytes
// of that line up to and including the error byte, so the error byte itself,
// even a line feed, belongs to its line. An error at the end of the text has
// the column of the text's last byte on its last line, 0 when that line is
// empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace json {

// ErrorCode: what went wrong; message() gives its text.
enum class ErrorCode : std::uint8_t {
  EofWhileParsingList,
  EofWhileParsingObject,
  EofWhileParsingString,
  EofWhileParsingValue,
  ExpectedColon,
  ExpectedListCommaOrEnd,
  ExpectedObjectCommaOrEnd,
  ExpectedIdent,
  ExpectedValue,
  InvalidEscape,
  InvalidNumber,
  NumberOutOfRange,
  InvalidUnicodeCodePoint,
  ControlCharacterInString,
  KeyMustBeAString,
  LoneLeadingSurrogateInHexEscape,
  TrailingComma,
  TrailingCharacters,
  UnexpectedEndOfHexEscape,
  RecursionLimitExceeded,
};

// message: the text of `code`, e.g. "expected value".
std::string_view message(ErrorCode code) noexcept;

// JsonError: why a text is not a JSON document, with the line and column of
// the byte at which that was detected (see the convention above).
struct JsonError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;

  // debug: Error("expected value", line: 1, column: 1).
  std::string debug() const;

  friend bool operator==(const JsonError&, const JsonError&) = default;
};

// error_at: the error `code` detected at byte `offset` of `text`; an offset
// of text.size() stands for the end of the text.
JsonError error_at(ErrorCode code, std::string_view text, std::size_t offset);

}  // namespace json
