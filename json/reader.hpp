// The JSON reader the checks use to judge the tool's machine-readable report.
//
// parse_json turns a whole text into a tree of JsonValue nodes, or into a
// JsonError that names what went wrong and where (line and column). The
// accessors return views into the tree and never copy; looking up a missing
// member yields a shared null value, so a chain of lookups never fails and the
// comparison that follows reports "Null". debug() gives the printed form that
// failure reports show for a value.
//
// The reader keeps no state between parses, so any number of threads may parse
// at the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zelvane/platform/result.hpp"

namespace check {

class JsonParser;

// JsonValue: one node of a parsed document. Numbers keep their kind: a
// non-negative integer that fits 64 bits is Unsigned, a negative one that fits
// is Signed, every other number (fraction, exponent, too large, "-0") is
// Float. Objects hold their members in ascending byte order of the keys; of
// two members with the same key the later one in the text wins.
class JsonValue {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };
  using Array = std::vector<JsonValue>;
  using Member = std::pair<std::string, JsonValue>;
  using Object = std::vector<Member>;

  // A null value.
  JsonValue() noexcept : kind_(Kind::Null), unsigned_(0) {}
  JsonValue(const JsonValue& other);
  JsonValue(JsonValue&& other) noexcept;
  JsonValue& operator=(const JsonValue& other);
  JsonValue& operator=(JsonValue&& other) noexcept;
  ~JsonValue() { destroy(); }

  // Factories. of_signed stores a non-negative value as Unsigned, so a value
  // has one kind whichever way it was made. of_object sorts the members by key
  // and keeps the last of members with equal keys.
  static JsonValue of_bool(bool value);
  static JsonValue of_unsigned(std::uint64_t value);
  static JsonValue of_signed(std::int64_t value);
  static JsonValue of_float(double value);
  static JsonValue of_string(std::string value);
  static JsonValue of_array(Array elements);
  static JsonValue of_object(Object members);

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }

  // member: on an object, the value stored under `key` (exact bytes);
  // otherwise, and for a missing key, a shared null value.
  const JsonValue& member(std::string_view key) const;

  // as_array / as_object / as_string / as_float: the content when the value has that
  // kind, else nullptr. The pointers stay valid while the value lives.
  const Array* as_array() const { return kind_ == Kind::Array ? &array_ : nullptr; }
  const Object* as_object() const { return kind_ == Kind::Object ? &object_ : nullptr; }
  const std::string* as_string() const { return kind_ == Kind::String ? &string_ : nullptr; }
  const double* as_float() const { return kind_ == Kind::Float ? &float_ : nullptr; }

  // equals_int: true for a number that is an integer representable as a
  // signed 64-bit value and equal to `value`. A Float never equals an
  // integer (1.0 is not 1), nor does an Unsigned above INT64_MAX.
  bool equals_int(std::int64_t value) const;

  // equals_text: true for a string with exactly the bytes of `text`.
  bool equals_text(std::string_view text) const;

  // debug: the printed form, e.g. Null, Bool(true), Number(1.5e-7),
  // String("x"), Array [Number(1)], Object {"a": Null}.
  std::string debug() const;
  void append_debug(std::string& out) const;

 private:
  friend class JsonParser;  // the reader builds nodes in place

  // destroy releases what the value owns and leaves it null; scalars (and
  // the many moved-from values of a parse) take the inline test only.
  void destroy() noexcept {
    if (kind_ >= Kind::String) release();
    kind_ = Kind::Null;
  }
  void release() noexcept;
  void move_from(JsonValue&& other) noexcept;
  void copy_from(const JsonValue& other);

  Kind kind_;
  union {
    bool bool_;
    std::uint64_t unsigned_;
    std::int64_t signed_;
    double float_;
    std::string string_;
    Array array_;
    Object object_;
  };
};

// JsonError: why a text is not a JSON document. `line` is 1 plus the number
// of line feeds before the byte at which the error was detected; `column`
// counts the bytes of that line up to and including that byte. An error at
// the end of the text has the column of the text's last byte on its last
// line, 0 when that line is empty.
struct JsonError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;

  // debug: Error("expected value", line: 1, column: 1).
  std::string debug() const;

  friend bool operator==(const JsonError&, const JsonError&) = default;
};

// parse_json: the one JSON value that `text` holds, with optional white space
// (space, tab, line feed, carriage return) around it. Arrays and objects nest
// at most 127 deep. Strings must be well-formed UTF-8.
platform::Result<JsonValue, JsonError> parse_json(std::string_view text);

}  // namespace check
