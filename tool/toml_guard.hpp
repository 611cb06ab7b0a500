// A pre-pass over a manifest's bytes that keeps the TOML parser away from the
// inputs it cannot handle safely.
//
// The parser (toml++ 3.3) tests characters for "horizontal white space" with
// a function whose behaviour is undefined for many non-ASCII code points
// (U+00A1..U+0499, U+2C8E..U+3087 and U+FBC6..U+FEFE, the few white-space
// ones among them aside). It tests every character outside a string or
// comment, the character after a backslash in a multi-line basic string, the
// characters after a backslash and white space there, and the first
// character after the white space that a line-ending backslash removes.
//
// guard_toml finds the first place of these that holds such a character. A
// non-ASCII character outside a string or comment is never valid TOML, nor is
// a backslash before one or white space and one after a backslash: these are
// refused, with the parser's own words for the last two. The one valid case,
// a line-ending backslash followed by such a character, is rewritten: the
// character becomes its \u (or \U) escape, which reads back as the same text,
// and the columns after it on that line are mapped back by original_position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tool {

// TextPosition: a line (1-based) and a column (1-based, in code points), as
// the TOML parser counts them.
struct TextPosition {
  std::uint32_t line = 0;
  std::uint32_t column = 0;

  friend auto operator<=>(const TextPosition&, const TextPosition&) = default;
};

// TomlHazard: a place the parser must not reach, and the error to give there
// (without the "invalid TOML: " prefix).
struct TomlHazard {
  std::size_t offset = 0;  // byte offset in the original text
  TextPosition position;
  std::string description;
};

// ColumnShift: after a rewrite on `line`, columns at or beyond `from` (as the
// parser sees the rewritten text) lie `by` columns further right than in the
// original.
struct ColumnShift {
  std::uint32_t line = 0;
  std::uint32_t from = 0;
  std::uint32_t by = 0;
};

struct GuardedToml {
  std::string text;                  // what to give the parser
  std::vector<ColumnShift> shifts;   // how its columns map back
  std::optional<TomlHazard> hazard;  // the first place the parser must not reach
};

GuardedToml guard_toml(std::string_view text);

// original_position: a position the parser reported for the guarded text, as a
// position in the original text.
TextPosition original_position(const std::vector<ColumnShift>& shifts, TextPosition position);

// position_at: the position of the byte at `offset`.
TextPosition position_at(std::string_view text, std::size_t offset);

// escape_controls: `text` with every control character written as an escape
// (\b \t \n \f \r, or \u00XX; \u007F), so that it stays on one line.
std::string escape_controls(std::string_view text);

}  // namespace tool
