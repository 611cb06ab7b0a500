// The JSON reader (see json/reader.hpp).
//
// A recursive-descent parser over the raw bytes with an explicit nesting
// counter, so no input can take the stack deeper than 127 levels. Elements of
// open arrays and members of open objects wait on two scratch stacks owned by
// the parse; each container is built once, at its closing bracket, with its
// exact size. Strings without escapes are copied straight from the input.
//
// Error positions: every error is detected either at one byte of the input or
// at its end. The parser records that place and nothing else; the line and
// column are computed from it once, in make_error.
#include "json/reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <system_error>

#include "text/quote.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace check {

// --- JsonValue ---------------------------------------------------------------

JsonValue::JsonValue(const JsonValue& other) : kind_(Kind::Null), unsigned_(0) {
  copy_from(other);
}

JsonValue::JsonValue(JsonValue&& other) noexcept : kind_(Kind::Null), unsigned_(0) {
  move_from(std::move(other));
}

JsonValue& JsonValue::operator=(const JsonValue& other) {
  if (this != &other) {
    JsonValue copy(other);
    destroy();
    move_from(std::move(copy));
  }
  return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
  if (this != &other) {
    destroy();
    move_from(std::move(other));
  }
  return *this;
}

// release: destroys the owned string, array or object.
void JsonValue::release() noexcept {
  switch (kind_) {
    case Kind::String:
      string_.~basic_string();
      break;
    case Kind::Array:
      array_.~Array();
      break;
    case Kind::Object:
      object_.~Object();
      break;
    default:
      break;
  }
}

// move_from: `this` holds no resources; `other` is left null.
void JsonValue::move_from(JsonValue&& other) noexcept {
  switch (other.kind_) {
    case Kind::String:
      new (&string_) std::string(std::move(other.string_));
      other.string_.~basic_string();
      break;
    case Kind::Array:
      new (&array_) Array(std::move(other.array_));
      other.array_.~Array();
      break;
    case Kind::Object:
      new (&object_) Object(std::move(other.object_));
      other.object_.~Object();
      break;
    default:
      unsigned_ = other.unsigned_;  // the widest scalar carries every scalar
      break;
  }
  kind_ = other.kind_;
  other.kind_ = Kind::Null;
}

// copy_from: `this` holds no resources.
void JsonValue::copy_from(const JsonValue& other) {
  switch (other.kind_) {
    case Kind::String:
      new (&string_) std::string(other.string_);
      break;
    case Kind::Array:
      new (&array_) Array(other.array_);
      break;
    case Kind::Object:
      new (&object_) Object(other.object_);
      break;
    default:
      unsigned_ = other.unsigned_;
      break;
  }
  kind_ = other.kind_;
}

JsonValue JsonValue::of_bool(bool value) {
  JsonValue v;
  v.kind_ = Kind::Bool;
  v.bool_ = value;
  return v;
}

JsonValue JsonValue::of_unsigned(std::uint64_t value) {
  JsonValue v;
  v.kind_ = Kind::Unsigned;
  v.unsigned_ = value;
  return v;
}

JsonValue JsonValue::of_signed(std::int64_t value) {
  if (value >= 0) return of_unsigned(static_cast<std::uint64_t>(value));
  JsonValue v;
  v.kind_ = Kind::Signed;
  v.signed_ = value;
  return v;
}

JsonValue JsonValue::of_float(double value) {
  JsonValue v;
  v.kind_ = Kind::Float;
  v.float_ = value;
  return v;
}

JsonValue JsonValue::of_string(std::string value) {
  JsonValue v;
  new (&v.string_) std::string(std::move(value));
  v.kind_ = Kind::String;
  return v;
}

JsonValue JsonValue::of_array(Array elements) {
  JsonValue v;
  new (&v.array_) Array(std::move(elements));
  v.kind_ = Kind::Array;
  return v;
}

namespace {

// sort_members orders members by key (byte order) and keeps, of members with
// equal keys, the one that came last. Objects are small, so an insertion sort
// (stable) serves them best; large ones take a stable merge sort.
void sort_members(JsonValue::Object& members) {
  const auto by_key = [](const JsonValue::Member& a, const JsonValue::Member& b) {
    return a.first < b.first;
  };
  const std::size_t n = members.size();
  if (n < 2) return;
  bool sorted_unique = true;
  for (std::size_t i = 1; i < n; ++i) {
    if (!(members[i - 1].first < members[i].first)) {
      sorted_unique = false;
      break;
    }
  }
  if (sorted_unique) return;
  if (n <= 24) {
    for (std::size_t i = 1; i < n; ++i) {
      if (!by_key(members[i], members[i - 1])) continue;
      JsonValue::Member moving = std::move(members[i]);
      std::size_t j = i;
      do {
        members[j] = std::move(members[j - 1]);
        --j;
      } while (j > 0 && by_key(moving, members[j - 1]));
      members[j] = std::move(moving);
    }
  } else {
    std::stable_sort(members.begin(), members.end(), by_key);
  }
  // Keep the last of each run of equal keys.
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + 1 < n && members[i].first == members[i + 1].first) continue;
    if (out != i) members[out] = std::move(members[i]);
    ++out;
  }
  members.erase(members.begin() + static_cast<std::ptrdiff_t>(out), members.end());
}

const JsonValue& shared_null() {
  static const JsonValue null_value;
  return null_value;
}

}  // namespace

JsonValue JsonValue::of_object(Object members) {
  sort_members(members);
  JsonValue v;
  new (&v.object_) Object(std::move(members));
  v.kind_ = Kind::Object;
  return v;
}

const JsonValue& JsonValue::member(std::string_view key) const {
  if (kind_ != Kind::Object) return shared_null();
  const auto it = std::lower_bound(
      object_.begin(), object_.end(), key,
      [](const Member& m, std::string_view k) { return std::string_view(m.first) < k; });
  if (it == object_.end() || it->first != key) return shared_null();
  return it->second;
}

bool JsonValue::equals_int(std::int64_t value) const {
  switch (kind_) {
    case Kind::Unsigned:
      return value >= 0 && unsigned_ == static_cast<std::uint64_t>(value);
    case Kind::Signed:
      return signed_ == value;
    default:
      return false;
  }
}

bool JsonValue::equals_text(std::string_view text) const {
  return kind_ == Kind::String && std::string_view(string_) == text;
}

namespace {

// append_float writes the shortest decimal that reads back as `value`: plain
// notation with a decimal point when the power of ten of the first
// significant digit lies in [-5, 15], else d[.ddd]e+N / d[.ddd]e-N.
void append_float(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  char buffer[64];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  // text is "d[.ddd]e(+|-)NN".
  const std::size_t e = text.find('e');
  char digits[32];
  std::size_t count = 0;
  digits[count++] = text[0];
  for (std::size_t i = 2; i < e; ++i) digits[count++] = text[i];
  int exponent = 0;
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);
  const std::string_view sig(digits, count);
  if (exponent >= -5 && exponent <= 15) {
    if (exponent >= 0) {
      const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
      if (count <= whole) {
        out += sig;
        out.append(whole - count, '0');
        out += ".0";
      } else {
        out += sig.substr(0, whole);
        out += '.';
        out += sig.substr(whole);
      }
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += sig;
    }
    return;
  }
  out += sig[0];
  if (count > 1) {
    out += '.';
    out += sig.substr(1);
  }
  out += exponent < 0 ? "e-" : "e+";
  char exp_text[16];
  const auto exp_end =
      std::to_chars(exp_text, exp_text + sizeof exp_text, exponent < 0 ? -exponent : exponent);
  out.append(exp_text, exp_end.ptr);
}

template <class Int>
void append_int(std::string& out, Int value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end.ptr);
}

}  // namespace

std::string JsonValue::debug() const {
  std::string out;
  append_debug(out);
  return out;
}

void JsonValue::append_debug(std::string& out) const {
  switch (kind_) {
    case Kind::Null:
      out += "Null";
      return;
    case Kind::Bool:
      out += bool_ ? "Bool(true)" : "Bool(false)";
      return;
    case Kind::Unsigned:
      out += "Number(";
      append_int(out, unsigned_);
      out += ')';
      return;
    case Kind::Signed:
      out += "Number(";
      append_int(out, signed_);
      out += ')';
      return;
    case Kind::Float:
      out += "Number(";
      append_float(out, float_);
      out += ')';
      return;
    case Kind::String:
      out += "String(";
      out += text::quote_debug(string_);
      out += ')';
      return;
    case Kind::Array: {
      out += "Array [";
      bool first = true;
      for (const JsonValue& element : array_) {
        if (!first) out += ", ";
        first = false;
        element.append_debug(out);
      }
      out += ']';
      return;
    }
    case Kind::Object: {
      out += "Object {";
      bool first = true;
      for (const Member& m : object_) {
        if (!first) out += ", ";
        first = false;
        out += text::quote_debug(m.first);
        out += ": ";
        m.second.append_debug(out);
      }
      out += '}';
      return;
    }
  }
}

// --- JsonError ---------------------------------------------------------------

std::string JsonError::debug() const {
  std::string out = "Error(";
  out += text::quote_debug(message);
  out += ", line: ";
  append_int(out, line);
  out += ", column: ";
  append_int(out, column);
  out += ')';
  return out;
}

// --- parser ------------------------------------------------------------------

namespace {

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
static_assert(std::size(kMessages) == static_cast<std::size_t>(ErrorCode::RecursionLimitExceeded) + 1);

// The deepest nesting of arrays and objects: opening level kMaxDepth fails.
constexpr int kMaxDepth = 128;

// kPlainStringByte[b]: the byte stands for itself inside a string and needs no
// further look (printable ASCII other than the quote and the backslash).
constexpr std::array<bool, 256> make_plain_table() {
  std::array<bool, 256> table{};
  for (int b = 0x20; b < 0x80; ++b) table[static_cast<std::size_t>(b)] = b != '"' && b != '\\';
  return table;
}
constexpr std::array<bool, 256> kPlainStringByte = make_plain_table();

constexpr bool is_digit(unsigned char c) { return static_cast<unsigned>(c - '0') < 10u; }
constexpr bool is_space(unsigned char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// hex_value: 0-15 for a hexadecimal digit, -1 otherwise.
constexpr int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    const char bytes[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 2);
  } else if (cp < 0x10000) {
    const char bytes[3] = {static_cast<char>(0xE0 | (cp >> 12)),
                           static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 3);
  } else {
    const char bytes[4] = {static_cast<char>(0xF0 | (cp >> 18)),
                           static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                           static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 4);
  }
}

// key_less: byte order of keys; most keys differ in their first byte.
bool key_less(const std::string& a, const std::string& b) {
  if (!a.empty() && !b.empty() && a[0] != b[0]) {
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  }
  return a < b;
}

}  // namespace

class JsonParser {
 public:
  explicit JsonParser(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  platform::Result<JsonValue, JsonError> parse_document() {
    JsonValue root;
    if (!parse_value(root)) return platform::err(make_error());
    skip_space();
    if (p_ != end_) {
      fail(ErrorCode::TrailingCharacters, p_);
      return platform::err(make_error());
    }
    return root;
  }

 private:
  // fail records the first error; `at` is the byte at which it was detected,
  // or end_ for an error at the end of the input. Always returns false.
  bool fail(ErrorCode code, const char* at) {
    code_ = code;
    error_at_ = at;
    return false;
  }

  JsonError make_error() const {
    JsonError error;
    error.message = std::string(kMessages[static_cast<std::size_t>(code_)]);
    // Line feeds before the error byte (before the end for an end error);
    // the error byte itself, even a line feed, belongs to its line.
    std::size_t line = 1;
    const char* line_start = begin_;
    for (const char* q = begin_; q != error_at_; ++q) {
      if (*q == '\n') {
        ++line;
        line_start = q + 1;
      }
    }
    error.line = line;
    error.column = static_cast<std::size_t>(error_at_ - line_start) + (error_at_ == end_ ? 0 : 1);
    return error;
  }

  void skip_space() {
    while (p_ != end_ && is_space(static_cast<unsigned char>(*p_))) ++p_;
  }

  bool parse_value(JsonValue& out) {
    skip_space();
    if (p_ == end_) return fail(ErrorCode::EofWhileParsingValue, end_);
    switch (*p_) {
      case 'n':
        ++p_;
        return parse_ident("ull");
      case 't':
        ++p_;
        if (!parse_ident("rue")) return false;
        out = JsonValue::of_bool(true);
        return true;
      case 'f':
        ++p_;
        if (!parse_ident("alse")) return false;
        out = JsonValue::of_bool(false);
        return true;
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        return parse_number(out);
      case '"':
        ++p_;
        new (&out.string_) std::string();
        out.kind_ = JsonValue::Kind::String;
        return parse_string(out.string_);
      case '[':
        if (++depth_ == kMaxDepth) return fail(ErrorCode::RecursionLimitExceeded, p_);
        ++p_;
        if (!parse_array(out)) return false;
        --depth_;
        return true;
      case '{':
        if (++depth_ == kMaxDepth) return fail(ErrorCode::RecursionLimitExceeded, p_);
        ++p_;
        if (!parse_object(out)) return false;
        --depth_;
        return true;
      default:
        return fail(ErrorCode::ExpectedValue, p_);
    }
  }

  // parse_ident: the rest of a literal whose first byte has been read. The
  // error is detected at the first byte that differs.
  bool parse_ident(std::string_view rest) {
    for (const char expected : rest) {
      if (p_ == end_) return fail(ErrorCode::EofWhileParsingValue, end_);
      if (*p_ != expected) return fail(ErrorCode::ExpectedIdent, p_);
      ++p_;
    }
    return true;
  }

  // parse_array: after "[".
  bool parse_array(JsonValue& out) {
    skip_space();
    if (p_ == end_) return fail(ErrorCode::EofWhileParsingList, end_);
    if (*p_ == ']') {
      ++p_;
      new (&out.array_) JsonValue::Array();
      out.kind_ = JsonValue::Kind::Array;
      return true;
    }
    const std::size_t base = elements_.size();
    for (;;) {
      JsonValue element;
      if (!parse_value(element)) return false;
      elements_.push_back(std::move(element));
      skip_space();
      if (p_ == end_) return fail(ErrorCode::EofWhileParsingList, end_);
      if (*p_ == ']') {
        ++p_;
        break;
      }
      if (*p_ != ',') return fail(ErrorCode::ExpectedListCommaOrEnd, p_);
      ++p_;
      skip_space();
      if (p_ == end_) return fail(ErrorCode::EofWhileParsingValue, end_);
      if (*p_ == ']') return fail(ErrorCode::TrailingComma, p_);
    }
    const auto first = elements_.begin() + static_cast<std::ptrdiff_t>(base);
    new (&out.array_)
        JsonValue::Array(std::make_move_iterator(first), std::make_move_iterator(elements_.end()));
    out.kind_ = JsonValue::Kind::Array;
    elements_.erase(first, elements_.end());
    return true;
  }

  // parse_object: after "{".
  bool parse_object(JsonValue& out) {
    skip_space();
    if (p_ == end_) return fail(ErrorCode::EofWhileParsingObject, end_);
    if (*p_ == '}') {
      ++p_;
      new (&out.object_) JsonValue::Object();
      out.kind_ = JsonValue::Kind::Object;
      return true;
    }
    const std::size_t base = members_.size();
    for (;;) {
      // p_ stands on the first byte of a key.
      if (*p_ != '"') return fail(ErrorCode::KeyMustBeAString, p_);
      ++p_;
      const std::size_t slot = members_.size();
      members_.emplace_back();
      if (!parse_string(members_[slot].first)) return false;
      skip_space();
      if (p_ == end_) return fail(ErrorCode::EofWhileParsingObject, end_);
      if (*p_ != ':') return fail(ErrorCode::ExpectedColon, p_);
      ++p_;
      JsonValue value;
      if (!parse_value(value)) return false;
      members_[slot].second = std::move(value);
      skip_space();
      if (p_ == end_) return fail(ErrorCode::EofWhileParsingObject, end_);
      if (*p_ == '}') {
        ++p_;
        break;
      }
      if (*p_ != ',') return fail(ErrorCode::ExpectedObjectCommaOrEnd, p_);
      ++p_;
      skip_space();
      if (p_ == end_) return fail(ErrorCode::EofWhileParsingValue, end_);
      if (*p_ == '}') return fail(ErrorCode::TrailingComma, p_);
    }
    build_object(base, out);
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(base), members_.end());
    return true;
  }

  // build_object moves the members from `base` on into `out`, in byte order
  // of their keys, keeping the last of members with equal keys. It sorts
  // small slots (key, position) rather than the members themselves, so each
  // member moves once.
  void build_object(std::size_t base, JsonValue& out) {
    const std::size_t n = members_.size() - base;
    JsonValue::Member* const members = members_.data() + base;
    new (&out.object_) JsonValue::Object();
    out.kind_ = JsonValue::Kind::Object;
    JsonValue::Object& object = out.object_;
    bool sorted_unique = true;
    for (std::size_t i = 1; i < n && sorted_unique; ++i) {
      sorted_unique = key_less(members[i - 1].first, members[i].first);
    }
    if (sorted_unique) {
      object.assign(std::make_move_iterator(members), std::make_move_iterator(members + n));
      return;
    }
    order_.clear();
    for (std::size_t i = 0; i < n; ++i) order_.push_back(i);
    const auto by_key = [members](std::size_t a, std::size_t b) {
      return key_less(members[a].first, members[b].first);
    };
    if (n <= 24) {  // stable insertion sort
      for (std::size_t i = 1; i < n; ++i) {
        const std::size_t moving = order_[i];
        std::size_t j = i;
        for (; j > 0 && by_key(moving, order_[j - 1]); --j) order_[j] = order_[j - 1];
        order_[j] = moving;
      }
    } else {
      std::stable_sort(order_.begin(), order_.end(), by_key);
    }
    object.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (i + 1 < n && members[order_[i]].first == members[order_[i + 1]].first) continue;
      object.push_back(std::move(members[order_[i]]));
    }
  }

  // parse_number: at "-" or a digit. Integers without fraction and exponent
  // that fit 64 bits stay integers; everything else becomes a double,
  // correctly rounded.
  bool parse_number(JsonValue& out) {
    const char* start = p_;
    const bool negative = *p_ == '-';
    if (negative) {
      ++p_;
      if (p_ == end_) return fail(ErrorCode::EofWhileParsingValue, end_);
    }
    std::uint64_t significand = 0;
    bool overflow = false;   // the integer part does not fit 64 bits
    bool nonzero = false;    // a digit other than 0 stands before the exponent
    const char* int_start = p_;
    const unsigned char lead = static_cast<unsigned char>(*p_);
    if (lead == '0') {
      ++p_;
      if (p_ != end_ && is_digit(static_cast<unsigned char>(*p_))) {
        return fail(ErrorCode::InvalidNumber, p_);
      }
    } else if (is_digit(lead)) {
      nonzero = true;
      // Up to 19 digits always fit; only longer runs need the overflow test.
      while (p_ != end_ && is_digit(static_cast<unsigned char>(*p_))) {
        const std::uint64_t digit = static_cast<unsigned char>(*p_) - '0';
        if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
          overflow = true;
        } else {
          significand = significand * 10 + digit;
        }
        ++p_;
      }
    } else {
      return fail(ErrorCode::InvalidNumber, p_);
    }
    const std::size_t int_digits = static_cast<std::size_t>(p_ - int_start);

    bool is_float = false;
    std::size_t fraction_leading_zeros = 0;
    if (p_ != end_ && *p_ == '.') {
      is_float = true;
      ++p_;
      if (p_ == end_) return fail(ErrorCode::EofWhileParsingValue, end_);
      if (!is_digit(static_cast<unsigned char>(*p_))) return fail(ErrorCode::InvalidNumber, p_);
      bool counting_zeros = true;
      while (p_ != end_ && is_digit(static_cast<unsigned char>(*p_))) {
        if (*p_ != '0') {
          nonzero = true;
          counting_zeros = false;
        } else if (counting_zeros) {
          ++fraction_leading_zeros;
        }
        ++p_;
      }
    }
    std::int64_t exponent = 0;
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      is_float = true;
      ++p_;
      bool negative_exponent = false;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) {
        negative_exponent = *p_ == '-';
        ++p_;
      }
      if (p_ == end_) return fail(ErrorCode::EofWhileParsingValue, end_);
      if (!is_digit(static_cast<unsigned char>(*p_))) return fail(ErrorCode::InvalidNumber, p_);
      // An exponent beyond the 32-bit range is settled at the digit that
      // leaves it: infinity is an error, anything else is zero.
      while (p_ != end_ && is_digit(static_cast<unsigned char>(*p_))) {
        exponent = exponent * 10 + (*p_ - '0');
        if (exponent > std::numeric_limits<std::int32_t>::max()) {
          if (nonzero && !negative_exponent) return fail(ErrorCode::NumberOutOfRange, p_);
          while (p_ != end_ && is_digit(static_cast<unsigned char>(*p_))) ++p_;
          out = JsonValue::of_float(negative ? -0.0 : 0.0);
          return true;
        }
        ++p_;
      }
      if (negative_exponent) exponent = -exponent;
    }

    if (!is_float && !overflow) {
      if (!negative) {
        out = JsonValue::of_unsigned(significand);
      } else if (significand == 0) {
        out = JsonValue::of_float(-0.0);  // "-0" keeps its sign
      } else if (significand <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
        out = JsonValue::of_signed(static_cast<std::int64_t>(0 - significand));
      } else {
        out = JsonValue::of_float(-static_cast<double>(significand));
      }
      return true;
    }

    double value = 0;
    const auto parsed = std::from_chars(start, p_, value);
    if (parsed.ec == std::errc::result_out_of_range) {
      // Too large or too small: the power of ten of the first significant
      // digit tells which (the two lie hundreds of powers apart).
      const std::int64_t magnitude =
          lead != '0' ? static_cast<std::int64_t>(int_digits) - 1 + exponent
                      : exponent - static_cast<std::int64_t>(fraction_leading_zeros) - 1;
      if (magnitude >= 0) return fail(ErrorCode::NumberOutOfRange, p_ - 1);
      value = negative ? -0.0 : 0.0;
    } else if (parsed.ec != std::errc() || parsed.ptr != p_) {
      return fail(ErrorCode::InvalidNumber, start);  // unreachable: the text was checked above
    }
    out = JsonValue::of_float(value);
    return true;
  }

  // parse_string: after the opening quote; leaves p_ after the closing one.
  bool parse_string(std::string& out) {
    const char* run = p_;  // first byte not yet copied
    bool escaped = false;  // out already holds a part of the string
    for (;;) {
      scan_plain();
      if (p_ == end_) return fail(ErrorCode::EofWhileParsingString, end_);
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        if (escaped) {
          out.append(run, p_);
        } else {
          out.assign(run, p_);
        }
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (!escaped) {
          out.clear();
          escaped = true;
        }
        out.append(run, p_);
        ++p_;
        if (!parse_escape(out)) return false;
        run = p_;
        continue;
      }
      if (c < 0x20) return fail(ErrorCode::ControlCharacterInString, p_);
      if (!skip_utf8_sequence()) return false;
    }
  }

  // scan_plain advances p_ over bytes that stand for themselves.
  void scan_plain() {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end_ - p_ >= 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
      // Signed compare: control bytes and every byte from 0x80 are below 0x20.
      const __m128i special =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                       _mm_cmplt_epi8(chunk, space));
      const int mask = _mm_movemask_epi8(special);
      if (mask != 0) {
        p_ += std::countr_zero(static_cast<unsigned>(mask));
        return;
      }
      p_ += 16;
    }
#endif
    while (p_ != end_ && kPlainStringByte[static_cast<unsigned char>(*p_)]) ++p_;
  }

  // skip_utf8_sequence: p_ stands on a byte from 0x80; checks one well-formed
  // UTF-8 sequence and steps over it. The error is detected at the first byte
  // that cannot belong to it.
  bool skip_utf8_sequence() {
    const unsigned char b0 = static_cast<unsigned char>(*p_);
    int length = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      return fail(ErrorCode::InvalidUnicodeCodePoint, p_);
    }
    for (int i = 1; i < length; ++i) {
      const char* q = p_ + i;
      if (q == end_) return fail(ErrorCode::EofWhileParsingString, end_);
      const unsigned char b = static_cast<unsigned char>(*q);
      if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) {
        return fail(ErrorCode::InvalidUnicodeCodePoint, q);
      }
    }
    p_ += length;
    return true;
  }

  // parse_escape: after a backslash.
  bool parse_escape(std::string& out) {
    if (p_ == end_) return fail(ErrorCode::EofWhileParsingString, end_);
    char resolved;
    switch (*p_) {
      case '"': resolved = '"'; break;
      case '\\': resolved = '\\'; break;
      case '/': resolved = '/'; break;
      case 'b': resolved = '\b'; break;
      case 'f': resolved = '\f'; break;
      case 'n': resolved = '\n'; break;
      case 'r': resolved = '\r'; break;
      case 't': resolved = '\t'; break;
      case 'u':
        ++p_;
        return parse_unicode_escape(out);
      default:
        return fail(ErrorCode::InvalidEscape, p_);
    }
    out += resolved;
    ++p_;
    return true;
  }

  // read_hex4: four hexadecimal digits, read as one group: fewer than four
  // bytes left is the end of the string, and a bad digit is detected at the
  // group's last byte.
  bool read_hex4(std::uint32_t& value) {
    if (end_ - p_ < 4) return fail(ErrorCode::EofWhileParsingString, end_);
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(static_cast<unsigned char>(p_[i]));
      if (digit < 0) {
        p_ += 4;
        return fail(ErrorCode::InvalidEscape, p_ - 1);
      }
      v = (v << 4) | digit;
    }
    p_ += 4;
    value = static_cast<std::uint32_t>(v);
    return true;
  }

  // parse_unicode_escape: after "\u". A leading surrogate must be followed
  // at once by "\u" and a trailing surrogate.
  bool parse_unicode_escape(std::string& out) {
    std::uint32_t unit = 0;
    if (!read_hex4(unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return fail(ErrorCode::LoneLeadingSurrogateInHexEscape, p_ - 1);
    }
    if (unit < 0xD800 || unit > 0xDBFF) {
      append_utf8(out, unit);
      return true;
    }
    if (p_ == end_) return fail(ErrorCode::EofWhileParsingString, end_);
    if (*p_ != '\\') return fail(ErrorCode::UnexpectedEndOfHexEscape, p_);
    ++p_;
    if (p_ == end_) return fail(ErrorCode::EofWhileParsingString, end_);
    if (*p_ != 'u') return fail(ErrorCode::UnexpectedEndOfHexEscape, p_);
    ++p_;
    std::uint32_t trail = 0;
    if (!read_hex4(trail)) return false;
    if (trail < 0xDC00 || trail > 0xDFFF) {
      return fail(ErrorCode::LoneLeadingSurrogateInHexEscape, p_ - 1);
    }
    append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00));
    return true;
  }

  const char* const begin_;
  const char* p_;
  const char* const end_;
  int depth_ = 0;
  ErrorCode code_ = ErrorCode::ExpectedValue;
  const char* error_at_ = nullptr;
  std::vector<JsonValue> elements_;        // elements of the open arrays
  std::vector<JsonValue::Member> members_;  // members of the open objects
  std::vector<std::size_t> order_;          // sorting slots of build_object
};

platform::Result<JsonValue, JsonError> parse_json(std::string_view text) {
  JsonParser parser(text);
  return parser.parse_document();
}

}  // namespace check
