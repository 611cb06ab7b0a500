// The values of a parsed JSON document (see json/value.hpp): copies,
// factories, lookups and debug forms.
#include "json/value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <new>
#include <type_traits>

#include "json/internal/arena.hpp"
#include "json/internal/node.hpp"
#include "text/float_text.hpp"
#include "text/quote.hpp"

namespace json {

using internal::Arena;
using internal::make_tag;

// The tag is cleared first because copy_from overwrites the node without freeing anything, so it
// must start on a value that owns no arena.
JsonValue::JsonValue(const JsonValue& other) {
  n_.scalar.tag = 0;
  copy_from(other);
}

JsonValue& JsonValue::operator=(const JsonValue& other) {
  if (this != &other) {
    // The full copy exists before the old tree is dropped, so a failed allocation leaves this
    // value unchanged, and `other` may even be an element inside this value's own tree.
    JsonValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
  if (this != &other) {
    // Only a root carries the owner bit. Elements and members live in their root's arena and must
    // not free it.
    if (n_.scalar.tag & internal::kOwnerBit) release();
    n_ = other.n_;
    // Clearing the source tag drops its owner bit, which leaves one owner for the arena.
    other.n_.scalar.tag = 0;
  }
  return *this;
}

// release: frees the arena this root owns.
void JsonValue::release() noexcept {
  // The arena is not stored in the value. It is found again from the root's data pointer, which is
  // why owning roots are built with allocate_root or with the `true` argument of copy_string and
  // copy_tree.
  const void* data = nullptr;
  switch (kind()) {
    case Kind::String:
      data = n_.string.data_;
      break;
    case Kind::Array:
      data = n_.array.data_;
      break;
    case Kind::Object:
      data = n_.object.data_;
      break;
    default:
      return;
  }
  delete Arena::of_root(data);
}

// copy_from: `this` owns nothing.
void JsonValue::copy_from(const JsonValue& other) {
  // Kinds ordered before String fit wholly in the node, so they need no arena. This relies on the
  // order of the Kind enumerators.
  if (other.kind() < Kind::String) {
    n_.scalar = other.n_.scalar;
    return;
  }
  auto arena = std::make_unique<Arena>(internal::kSmallArenaChunk);
  // The whole tree is copied, so copying a nested element gives an independent root that can
  // outlive the original.
  n_ = arena->copy_tree(other, true);
  n_.scalar.tag |= internal::kOwnerBit;
  // Until here the unique_ptr frees the arena if copying throws; afterwards the owner bit makes
  // the value responsible for it. The factories below hand over in the same order.
  arena.release();
}

JsonValue JsonValue::of_bool(bool value) {
  JsonValue v;
  v.n_.scalar.tag = make_tag(Kind::Bool);
  v.n_.scalar.b = value;
  return v;
}

JsonValue JsonValue::of_unsigned(std::uint64_t value) {
  JsonValue v;
  v.n_.scalar.tag = make_tag(Kind::Unsigned);
  v.n_.scalar.u = value;
  return v;
}

JsonValue JsonValue::of_signed(std::int64_t value) {
  // Non-negative input is stored as Unsigned, so of_signed(5) and of_unsigned(5) have the same
  // kind and only negative numbers become Signed here.
  if (value >= 0) return of_unsigned(static_cast<std::uint64_t>(value));
  JsonValue v;
  v.n_.scalar.tag = make_tag(Kind::Signed);
  v.n_.scalar.i = value;
  return v;
}

JsonValue JsonValue::of_float(double value) {
  JsonValue v;
  v.n_.scalar.tag = make_tag(Kind::Float);
  v.n_.scalar.f = value;
  return v;
}

JsonValue JsonValue::of_string(std::string_view value) {
  auto arena = std::make_unique<Arena>(value.size() + 64);
  JsonValue v;
  v.n_.string = arena->copy_string(value, true);
  v.n_.scalar.tag |= internal::kOwnerBit;
  arena.release();
  return v;
}

JsonValue JsonValue::of_array(const std::vector<JsonValue>& elements) {
  auto arena = std::make_unique<Arena>(internal::kSmallArenaChunk);
  auto* data = static_cast<JsonValue*>(arena->allocate_root(elements.size() * sizeof(JsonValue)));
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // Elements are deep-copied into the same arena as the array and passed `false`, since they are
    // not roots. They get no owner bit, and one delete of the arena frees them all.
    new (data + i) JsonValue(arena->copy_tree(elements[i], false));
  }
  JsonValue v(internal::NodeAccess::array(elements.size(), data));
  v.n_.scalar.tag |= internal::kOwnerBit;
  arena.release();
  return v;
}

JsonValue JsonValue::of_object(Members members) {
  // Sorting by key is what lets member() use a binary search. It must be stable so that equal keys
  // stay in input order and the last one given can win.
  std::stable_sort(members.begin(), members.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Keep the last of each run of equal keys.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    // With b:1, a:2, b:3 the sorted run is a:2, b:1, b:3. Slot 0 keeps a:2, b:1 is skipped because
    // the next key is equal, and b:3 moves into slot 1, so `kept` ends at 2.
    if (i + 1 < members.size() && members[i].first == members[i + 1].first) continue;
    // The test avoids moving an element onto itself when nothing has been dropped yet.
    if (kept != i) members[kept] = std::move(members[i]);
    ++kept;
  }
  members.resize(kept);
  auto arena = std::make_unique<Arena>(internal::kSmallArenaChunk);
  auto* data = static_cast<JsonMember*>(arena->allocate_root(kept * sizeof(JsonMember)));
  for (std::size_t i = 0; i < kept; ++i) {
    new (data + i) JsonMember{arena->copy_string(members[i].first, false),
                              JsonValue(arena->copy_tree(members[i].second, false))};
  }
  JsonValue v(internal::NodeAccess::object(kept, data));
  v.n_.scalar.tag |= internal::kOwnerBit;
  arena.release();
  return v;
}

namespace {

// One null shared by failed lookups, built on first use, so member() can return a reference
// without allocating.
const JsonValue& shared_null() {
  static const JsonValue null_value;
  return null_value;
}

}  // namespace

// A missing key, or a value that is not an object, yields the shared null, so lookups can be
// chained without checks. The result looks the same as a member whose value is null. A found
// member is returned by reference into this tree and lasts only as long as it does.
const JsonValue& JsonValue::member(std::string_view key) const {
  if (kind() != Kind::Object) return shared_null();
  const JsonObject& object = n_.object;
  const JsonMember* it =
      std::lower_bound(object.begin(), object.end(), key,
                       [](const JsonMember& m, std::string_view k) { return m.key.view() < k; });
  // lower_bound gives the first key not less than `key`, which may be a different, larger one, so
  // equality still has to be checked.
  if (it == object.end() || it->key.view() != key) return shared_null();
  return it->value;
}

bool JsonValue::equals_int(std::int64_t value) const noexcept {
  switch (kind()) {
    case Kind::Unsigned:
      // Without the sign test, -1 would convert to 18446744073709551615 and match that unsigned
      // value.
      return value >= 0 && n_.scalar.u == static_cast<std::uint64_t>(value);
    case Kind::Signed:
      return n_.scalar.i == value;
    default:
      // Floats do not match even when whole: of_float(1.0) is not equal to 1 here.
      return false;
  }
}

bool JsonValue::equals_text(std::string_view text) const noexcept {
  return kind() == Kind::String && n_.string.view() == text;
}

namespace {

// append_float writes the shortest decimal that reads back as `value`: plain
// notation with a decimal point when the power of ten of the first
// significant digit lies in [-5, 15], else d[.ddd]e+N / d[.ddd]e-N.
void append_float(std::string& out, double value) {
  // NaN and the infinities have no decimal digits, so they are written before the digit search.
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  const text::ShortestDigits d = text::shortest_digits(value);
  // 1e15 is still written in plain notation, while 1e16 takes the exponent form; at the small end
  // 0.00001 is plain and 0.000001 is not.
  if (d.exponent >= -5 && d.exponent <= 15) {
    text::append_plain_decimal(out, d, text::WholeForm::PointZero);
  } else {
    text::append_exponent_decimal(out, d);
  }
}

template <class Int>
void append_int(std::string& out, Int value) {
  // A 64-bit integer takes at most 20 characters including the sign, so to_chars cannot run out of
  // room and its error code needs no check.
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end.ptr);
}

// append_number: the debug form of a Number node.
template <class Number>
void append_number(std::string& out, Number value) {
  out += "Number(";
  // The choice is made at compile time from the stored type, so a float 1.0 keeps its decimal
  // point and stays distinct from the integer 1.
  if constexpr (std::is_floating_point_v<Number>) {
    append_float(out, value);
  } else {
    append_int(out, value);
  }
  out += ')';
}

}  // namespace

std::string JsonValue::debug() const {
  std::string out;
  append_debug(out);
  return out;
}

// Appends to one shared string while recursing through arrays and objects, so the call depth
// follows the nesting depth. An array of 1 and -2 gives Array [Number(1), Number(-2)], and an
// empty one gives Array [].
void JsonValue::append_debug(std::string& out) const {
  switch (kind()) {
    case Kind::Null:
      out += "Null";
      return;
    case Kind::Bool:
      out += n_.scalar.b ? "Bool(true)" : "Bool(false)";
      return;
    case Kind::Unsigned:
      return append_number(out, n_.scalar.u);
    case Kind::Signed:
      return append_number(out, n_.scalar.i);
    case Kind::Float:
      return append_number(out, n_.scalar.f);
    case Kind::String:
      out += "String(";
      out += text::quote_debug(n_.string.view());
      out += ')';
      return;
    case Kind::Array: {
      out += "Array [";
      bool first = true;
      for (const JsonValue& element : n_.array) {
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
      // Members appear in stored order, which for objects made by of_object is sorted by key, not
      // the order they were given in.
      for (const JsonMember& m : n_.object) {
        if (!first) out += ", ";
        first = false;
        out += text::quote_debug(m.key.view());
        out += ": ";
        m.value.append_debug(out);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace json
