// The values of a parsed JSON document.
//
// A JsonValue is one node of a tree. The accessors return views into the tree
// and never copy; looking up a missing member yields a shared null value, so a
// chain of lookups never fails and the comparison that follows reports
// "Null". debug() gives the printed form that failure reports show for a
// value.
//
// A document lives in one arena: every node is 16 bytes, the elements of an
// array and the members of an object lie side by side, and the string bytes
// are stored beside them. The root value owns the arena and frees it in a few
// chunks; the nodes inside are views that live as long as the root. Copying
// any value copies its whole tree into an arena of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace json {

class JsonValue;
struct JsonMember;

namespace internal {

// NodeAccess: how the reader's own parts (json/internal/) build and read
// nodes; nothing else reaches inside a value.
struct NodeAccess;

// Every node starts with one 64-bit tag: the kind in the low byte, then a bit
// for a root that owns its document's arena and a bit for a string whose
// bytes lie in the node itself (at most 8), and the size (bytes of a string,
// elements of an array, members of an object) in the upper 48 bits.
inline constexpr std::uint64_t kOwnerBit = 1u << 8;
inline constexpr std::uint64_t kInlineBit = 1u << 9;
inline constexpr unsigned kSizeShift = 16;

}  // namespace internal

// JsonString: the bytes of a string value (UTF-8, not terminated).
class JsonString {
 public:
  const char* data() const noexcept {
    return (tag_ & internal::kInlineBit) ? reinterpret_cast<const char*>(&data_) : data_;
  }
  std::size_t size() const noexcept {
    return static_cast<std::size_t>(tag_ >> internal::kSizeShift);
  }
  bool empty() const noexcept { return size() == 0; }
  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }
  // A copy of the bytes, so that `const std::string& s = *value.as_string();`
  // keeps compiling (it binds to the copy).
  operator std::string() const { return std::string(view()); }
  friend bool operator==(const JsonString& a, std::string_view b) noexcept { return a.view() == b; }

 private:
  friend class JsonValue;
  friend struct internal::NodeAccess;
  std::uint64_t tag_;
  const char* data_;
};

// JsonArray: the elements of an array value, in document order.
class JsonArray {
 public:
  using value_type = JsonValue;
  using const_iterator = const JsonValue*;
  using iterator = const_iterator;

  std::size_t size() const noexcept {
    return static_cast<std::size_t>(tag_ >> internal::kSizeShift);
  }
  bool empty() const noexcept { return size() == 0; }
  const JsonValue* data() const noexcept { return data_; }
  const JsonValue* begin() const noexcept { return data_; }
  const JsonValue* end() const noexcept;
  const JsonValue& operator[](std::size_t i) const noexcept;
  const JsonValue& front() const noexcept { return (*this)[0]; }
  const JsonValue& back() const noexcept { return (*this)[size() - 1]; }

 private:
  friend class JsonValue;
  friend struct internal::NodeAccess;
  std::uint64_t tag_;
  const JsonValue* data_;
};

// JsonObject: the members of an object value, in ascending byte order of
// their keys, each key once.
class JsonObject {
 public:
  using value_type = JsonMember;
  using const_iterator = const JsonMember*;
  using iterator = const_iterator;

  std::size_t size() const noexcept {
    return static_cast<std::size_t>(tag_ >> internal::kSizeShift);
  }
  bool empty() const noexcept { return size() == 0; }
  const JsonMember* data() const noexcept { return data_; }
  const JsonMember* begin() const noexcept { return data_; }
  const JsonMember* end() const noexcept;
  const JsonMember& operator[](std::size_t i) const noexcept;

 private:
  friend class JsonValue;
  friend struct internal::NodeAccess;
  std::uint64_t tag_;
  const JsonMember* data_;
};

// JsonValue: one node of a parsed document. Numbers keep their kind: a
// non-negative integer that fits 64 bits is Unsigned, a negative one that fits
// is Signed, every other number (fraction, exponent, too large, "-0") is
// Float. Objects hold their members in ascending byte order of the keys; of
// two members with the same key the later one in the text wins.
class JsonValue {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };
  using String = JsonString;
  using Array = JsonArray;
  using Object = JsonObject;
  using Member = JsonMember;
  // Members: what of_object is built from (key, value), in any order.
  using Members = std::vector<std::pair<std::string, JsonValue>>;

  // A null value.
  JsonValue() noexcept {
    n_.scalar.tag = static_cast<std::uint64_t>(Kind::Null);
    n_.scalar.u = 0;
  }
  // A copy is deep, into an arena of its own. A move hands the arena over
  // and leaves the source null (only a root can be moved: the nodes inside a
  // document are reached through const references).
  JsonValue(const JsonValue& other);
  JsonValue(JsonValue&& other) noexcept : n_(other.n_) { other.n_.scalar.tag = 0; }
  JsonValue& operator=(const JsonValue& other);
  JsonValue& operator=(JsonValue&& other) noexcept;
  ~JsonValue() {
    if (n_.scalar.tag & internal::kOwnerBit) release();
  }

  // Factories. of_signed stores a non-negative value as Unsigned, so a value
  // has one kind whichever way it was made. of_object sorts the members by key
  // and keeps the last of members with equal keys.
  static JsonValue of_bool(bool value);
  static JsonValue of_unsigned(std::uint64_t value);
  static JsonValue of_signed(std::int64_t value);
  static JsonValue of_float(double value);
  static JsonValue of_string(std::string_view value);
  static JsonValue of_array(const std::vector<JsonValue>& elements);
  static JsonValue of_object(Members members);

  Kind kind() const noexcept { return static_cast<Kind>(n_.scalar.tag & 0xFF); }
  bool is_null() const noexcept { return kind() == Kind::Null; }

  // member: on an object, the value stored under `key` (exact bytes);
  // otherwise, and for a missing key, a shared null value.
  const JsonValue& member(std::string_view key) const;

  // as_array / as_object / as_string / as_float: the content when the value has that
  // kind, else nullptr. The pointers stay valid while the document lives.
  const Array* as_array() const noexcept { return kind() == Kind::Array ? &n_.array : nullptr; }
  const Object* as_object() const noexcept { return kind() == Kind::Object ? &n_.object : nullptr; }
  const String* as_string() const noexcept { return kind() == Kind::String ? &n_.string : nullptr; }
  const double* as_float() const noexcept { return kind() == Kind::Float ? &n_.scalar.f : nullptr; }
  // as_unsigned: the value of a non-negative integer that fits 64 bits.
  const std::uint64_t* as_unsigned() const noexcept {
    return kind() == Kind::Unsigned ? &n_.scalar.u : nullptr;
  }

  // equals_int: true for a number that is an integer representable as a
  // signed 64-bit value and equal to `value`. A Float never equals an
  // integer (1.0 is not 1), nor does an Unsigned above INT64_MAX.
  bool equals_int(std::int64_t value) const noexcept;

  // equals_text: true for a string with exactly the bytes of `text`.
  bool equals_text(std::string_view text) const noexcept;

  // debug: the printed form, e.g. Null, Bool(true), Number(1.5e-7),
  // String("x"), Array [Number(1)], Object {"a": Null}.
  std::string debug() const;
  void append_debug(std::string& out) const;

 private:
  friend struct internal::NodeAccess;

  // The node: one of four layouts that all begin with the tag.
  struct Scalar {
    std::uint64_t tag;
    union {
      bool b;
      std::uint64_t u;
      std::int64_t i;
      double f;
    };
  };
  union Node {
    Scalar scalar;
    JsonString string;
    JsonArray array;
    JsonObject object;
  };

  explicit JsonValue(const Node& node) noexcept : n_(node) {}
  void release() noexcept;
  void copy_from(const JsonValue& other);

  Node n_;
};

// JsonMember: one member of an object.
struct JsonMember {
  JsonString key;
  JsonValue value;
};

inline const JsonValue* JsonArray::end() const noexcept {
  return data_ + size();
}
inline const JsonValue& JsonArray::operator[](std::size_t i) const noexcept {
  return data_[i];
}
inline const JsonMember* JsonObject::end() const noexcept {
  return data_ + size();
}
inline const JsonMember& JsonObject::operator[](std::size_t i) const noexcept {
  return data_[i];
}

}  // namespace json
