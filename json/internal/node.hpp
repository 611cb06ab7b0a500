// The reader's view of the nodes a document is made of (see json/value.hpp):
// their tags, and the one door into a value's representation that the arena,
// the key-order cache and the descent build nodes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "json/value.hpp"

namespace json::internal {

inline constexpr std::uint64_t kKindMask = 0xFF;

// make_tag: the tag of a node of `kind` with `size` bytes, elements or members.
constexpr std::uint64_t make_tag(JsonValue::Kind kind, std::size_t size = 0) {
  return static_cast<std::uint64_t>(kind) | (static_cast<std::uint64_t>(size) << kSizeShift);
}

struct NodeAccess {
  using Node = JsonValue::Node;

  // node: the representation of `value`.
  static const Node& node(const JsonValue& value) noexcept { return value.n_; }
  // value: a value holding `node` (the caller decides who owns what).
  static JsonValue value(const Node& node) noexcept { return JsonValue(node); }
  // construct: a value holding `node` built in the memory at `at`.
  static void construct(JsonValue* at, const Node& node) noexcept { new (at) JsonValue(node); }

  // tag / word: a string node's tag and its second word (the address of its
  // bytes, or the bytes themselves when they lie in the node).
  static std::uint64_t tag(const JsonString& string) noexcept { return string.tag_; }
  static const char* word(const JsonString& string) noexcept { return string.data_; }
  static JsonString string(std::uint64_t tag, const char* word) noexcept {
    JsonString out;
    out.tag_ = tag;
    out.data_ = word;
    return out;
  }

  static Node array(std::size_t size, const JsonValue* elements) noexcept {
    Node out;
    out.array.tag_ = make_tag(JsonValue::Kind::Array, size);
    out.array.data_ = elements;
    return out;
  }
  static Node object(std::size_t size, const JsonMember* members) noexcept {
    Node out;
    out.object.tag_ = make_tag(JsonValue::Kind::Object, size);
    out.object.data_ = members;
    return out;
  }
};

using Node = NodeAccess::Node;
static_assert(sizeof(Node) == 16 && sizeof(JsonValue) == sizeof(Node) &&
              alignof(JsonValue) == alignof(Node));

// MemberNode: a member of an object being read, laid out as a JsonMember, so
// that a block of them can become an object's members in place.
struct MemberNode {
  JsonString key;
  Node value;
};
static_assert(sizeof(MemberNode) == sizeof(JsonMember) &&
              alignof(MemberNode) == alignof(JsonMember) &&
              offsetof(JsonMember, value) == offsetof(MemberNode, value));

}  // namespace json::internal
