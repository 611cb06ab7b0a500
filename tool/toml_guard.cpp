// The pre-pass that keeps the TOML parser away from its defects (see
// tool/toml_guard.hpp).
//
// The defects are about single characters, so the pass only needs to know
// what is inside a string or a comment: in any text the parser reads without
// error up to some place, strings and comments begin and end where this pass
// sees them.
#include "tool/toml_guard.hpp"

#include <algorithm>

#include "text/ascii.hpp"
#include "text/utf8.hpp"

namespace tool {
namespace {

constexpr std::string_view kEscapeError = "Error while parsing string: unknown escape sequence '\\";
constexpr std::string_view kLineEndingError =
    "Error while parsing string: line-ending backslashes must be the last non-whitespace "
    "character on the line";

// The parser's white-space test is undefined for these code points.
bool breaks_whitespace_test(char32_t c) {
  return ((c >= 0xA1 && c <= 0x499) || (c >= 0x2C8E && c <= 0x3087) ||
          (c >= 0xFBC6 && c <= 0xFEFE)) &&
         c != 0x3000;
}

// The non-ASCII code points the parser counts as horizontal white space.
bool is_wide_space(char32_t c) {
  return c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200B) || c == 0x202F ||
         c == 0x205F || c == 0x2060 || c == 0x3000 || c == 0xFEFF;
}

// decode: the code point of the well-formed UTF-8 sequence at `at` and its
// length, or 0 with length 1 when the bytes there are not one (the parser
// refuses those by itself, before any test of the character).
char32_t decode(std::string_view s, std::size_t at, std::size_t& length) {
  const text::Decoded decoded = text::decode_one(s.substr(at));
  length = decoded.valid ? decoded.length : 1;
  return decoded.valid ? decoded.code_point : 0;
}

std::string escape_of(char32_t cp) {
  const int digits = cp > 0xFFFF ? 8 : 4;
  std::string out = digits == 8 ? "\\U" : "\\u";
  text::append_hex(out, cp, digits, true);
  return out;
}

struct Rewrite {
  std::size_t offset;
  std::size_t length;
  std::string replacement;
};

class Guard {
 public:
  explicit Guard(std::string_view text) : in_(text) {}

  GuardedToml run() {
    while (!stopped() && !end()) step();
    return finish();
  }

 private:
  bool end() const { return p_ >= in_.size(); }
  char cur() const { return in_[p_]; }
  bool at(std::string_view token) const { return in_.substr(p_).starts_with(token); }
  bool stopped() const { return hazard_.has_value(); }

  void set_hazard(std::size_t offset, std::string description) {
    if (hazard_) return;
    hazard_ = TomlHazard{offset, position_at(in_, offset), std::move(description)};
  }

  // A non-ASCII byte outside strings and comments.
  void refuse_wide(std::size_t offset) {
    std::size_t length = 0;
    const char32_t cp = decode(in_, offset, length);
    std::string description = "non-ASCII character";
    if (cp != 0) {
      const std::string escape = escape_of(cp);
      description += " U+" + escape.substr(2);
    }
    set_hazard(offset, description + " outside a string or comment");
  }

  // --- lexical pieces ---------------------------------------------------------

  void skip_comment() {
    while (!end() && cur() != '\n') ++p_;
  }

  void string() {
    if (at("\"\"\"")) return multi_line_basic();
    if (at("'''")) return multi_line_literal();
    const char quote = cur();
    ++p_;
    while (!end() && cur() != '\n') {
      const char c = cur();
      ++p_;
      if (c == quote) return;
      if (c == '\\' && quote == '"' && !end() && cur() != '\n') ++p_;
    }
  }

  void multi_line_literal() {
    p_ += 3;
    while (!end()) {
      if (at("'''")) {
        p_ += 3;
        for (int extra = 0; extra < 2 && !end() && cur() == '\''; ++extra) ++p_;
        return;
      }
      ++p_;
    }
  }

  void multi_line_basic() {
    p_ += 3;
    while (!end() && !stopped()) {
      if (at("\"\"\"")) {
        p_ += 3;
        for (int extra = 0; extra < 2 && !end() && cur() == '"'; ++extra) ++p_;
        return;
      }
      if (cur() != '\\') {
        ++p_;
        continue;
      }
      ++p_;  // the backslash
      if (end()) return;
      const char c = cur();
      std::size_t length = 0;
      const char32_t cp = decode(in_, p_, length);
      if (cp >= 0x80 && breaks_whitespace_test(cp)) {
        set_hazard(p_, std::string(kEscapeError) + std::string(in_.substr(p_, length)) + "'");
        return;
      }
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        line_ending_backslash();
      } else {
        p_ += length;
      }
    }
  }

  // After a backslash followed by white space: the rest of the line must be
  // white space; then every space and line break up to the next character
  // is removed, and that character is tested for white space.
  void line_ending_backslash() {
    while (!end() && (cur() == ' ' || cur() == '\t')) ++p_;
    if (end()) return;
    std::size_t length = 0;
    char32_t cp = decode(in_, p_, length);
    if (cp >= 0x80) {
      if (breaks_whitespace_test(cp)) set_hazard(p_, std::string(kLineEndingError));
      return;  // otherwise the parser refuses it itself
    }
    if (cur() != '\n' && cur() != '\r') return;
    while (!end()) {
      const char c = cur();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++p_;
        continue;
      }
      cp = decode(in_, p_, length);
      if (cp >= 0x80 && is_wide_space(cp)) {
        p_ += length;
        continue;
      }
      if (cp >= 0x80 && breaks_whitespace_test(cp)) {
        rewrites_.push_back(Rewrite{p_, length, escape_of(cp)});
        p_ += length;
      }
      return;
    }
  }

  // One step of the scan outside strings and comments. A quote starts a
  // string only where a key or a value may start: inside any other value the
  // parser reads on to the next value terminator, quotes included, and tests
  // each character it reads.
  void step() {
    const char c = cur();
    if (static_cast<unsigned char>(c) >= 0x80) return refuse_wide(p_);
    const bool terminator = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' ||
                            c == ']' || c == '}' || c == '#';
    if (in_scalar_ && !terminator) {
      ++p_;
      return;
    }
    in_scalar_ = false;
    if (c == '#') return skip_comment();
    if (c == '"' || c == '\'') {
      string();
      if (expect_ == Expect::Value) expect_ = Expect::After;
      return;
    }
    ++p_;
    switch (c) {
      case '\n':
        if (open_.empty()) expect_ = Expect::Key;
        break;
      case '=':
        if (expect_ == Expect::Key) expect_ = Expect::Value;
        break;
      case '[':
        if (expect_ == Expect::Value) {
          open_.push_back('[');
        } else if (expect_ == Expect::Key && open_.empty()) {
          open_.push_back('h');  // a table header ("[[" opens it once)
          if (!end() && cur() == '[') ++p_;
        }
        break;
      case '{':
        if (expect_ == Expect::Value) {
          open_.push_back('{');
          expect_ = Expect::Key;
        }
        break;
      case ']':
      case '}':
        if (!open_.empty() && (open_.back() == '{') == (c == '}')) {
          const char closed = open_.back();
          open_.pop_back();
          if (closed == 'h' && !end() && cur() == ']') ++p_;
          expect_ = Expect::After;
        }
        break;
      case ',':
        if (!open_.empty()) expect_ = open_.back() == '{' ? Expect::Key : Expect::Value;
        break;
      case ' ':
      case '\t':
      case '\r':
      case '.':
        break;
      default:
        // A bare key, or the start of some other value (a number, a date,
        // true, ...); after a value, the parser reads on as if it were one.
        if (expect_ != Expect::Key) in_scalar_ = true;
        break;
    }
  }

  GuardedToml finish() {
    GuardedToml out;
    const std::size_t stop = hazard_ ? hazard_->offset : in_.size();
    std::size_t copied = 0;
    for (const Rewrite& rewrite : rewrites_) {
      if (rewrite.offset >= stop) break;
      out.text.append(in_.substr(copied, rewrite.offset - copied));
      const TextPosition where = position_at(in_, rewrite.offset);
      std::uint32_t before = 0;
      for (const ColumnShift& shift : out.shifts) {
        if (shift.line == where.line) before += shift.by;
      }
      const auto length = static_cast<std::uint32_t>(rewrite.replacement.size());
      out.shifts.push_back(ColumnShift{where.line, where.column + before + length, length - 1});
      out.text.append(rewrite.replacement);
      copied = rewrite.offset + rewrite.length;
    }
    out.text.append(in_.substr(copied, stop - copied));
    out.hazard = std::move(hazard_);
    return out;
  }

  std::string_view in_;
  std::size_t p_ = 0;
  std::optional<TomlHazard> hazard_;
  std::vector<Rewrite> rewrites_;
  // What may come next outside strings: a key, a value, or nothing more of
  // this key-value pair; and the open arrays ('['), inline tables ('{') and
  // table header ('h').
  enum class Expect { Key, Value, After };
  Expect expect_ = Expect::Key;
  std::vector<char> open_;
  bool in_scalar_ = false;
};

}  // namespace

GuardedToml guard_toml(std::string_view text) {
  return Guard(text).run();
}

TextPosition original_position(const std::vector<ColumnShift>& shifts, TextPosition position) {
  std::uint32_t by = 0;
  for (const ColumnShift& shift : shifts) {
    if (shift.line == position.line && position.column >= shift.from) by += shift.by;
  }
  position.column -= std::min(by, position.column - 1);
  return position;
}

TextPosition position_at(std::string_view text, std::size_t offset) {
  TextPosition position{1, 1};
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      ++position.line;
      position.column = 1;
    } else if (!text::is_continuation_byte(b)) {
      ++position.column;
    }
  }
  return position;
}

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) {
      out += c;
      continue;
    }
    switch (b) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += text::hex_digit(b >> 4, true);
        out += text::hex_digit(b, true);
    }
  }
  return out;
}

}  // namespace tool
