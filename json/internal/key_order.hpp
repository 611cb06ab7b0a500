// Putting an object's members in byte order of their keys.
//
// Objects on one nesting level of a document mostly repeat their keys in the
// same order (a program wrote them). The KeyOrderCache keeps, for each level,
// how the members of the last object of a few members were put in order; the
// next object of that level with the same keys in the same text order reuses
// it, so its keys are only compared for equality. Larger objects are sorted
// in place by sort_members. Either way, of members with equal keys the later
// one in the text is kept.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "json/internal/node.hpp"
#include "json/value.hpp"

namespace json::internal {

// key_less: byte order of keys; most keys differ in their first byte.
inline bool key_less(const JsonString& a, const JsonString& b) {
  const std::size_t na = a.size();
  const std::size_t nb = b.size();
  if (na != 0 && nb != 0 && a.data()[0] != b.data()[0]) {
    return static_cast<unsigned char>(a.data()[0]) < static_cast<unsigned char>(b.data()[0]);
  }
  const int c = std::memcmp(a.data(), b.data(), std::min(na, nb));
  return c < 0 || (c == 0 && na < nb);
}

inline bool key_equal(const JsonString& a, const JsonString& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

// same_key: key_equal for two keys of one parse, which are built alike: a
// short key lies in the node with the bytes after it cleared, so equal
// short keys are equal nodes.
inline bool same_key(const JsonString& a, const JsonString& b) {
  const std::uint64_t tag = NodeAccess::tag(a);
  if (tag != NodeAccess::tag(b)) return false;
  if (NodeAccess::word(a) == NodeAccess::word(b)) return true;
  return (tag & kInlineBit) == 0 &&
         std::memcmp(NodeAccess::word(a), NodeAccess::word(b), a.size()) == 0;
}

// Objects of up to this many members are put in order through a KeyOrder.
inline constexpr std::size_t kMaxOrdered = 24;

// KeyOrder: how the members of the last object of a nesting level with more
// than one member were put in order.
struct KeyOrder {
  std::size_t count = 0;  // the object's members, in the text; 0 for none yet
  std::size_t kept = 0;   // its members once the later of equal keys won
  // Its keys in text order (they live in the arena or in the node, so they
  // stay valid through the parse).
  std::array<JsonString, kMaxOrdered> keys;
  // For each member kept, in byte order of the keys: its place in the text.
  std::array<std::uint8_t, kMaxOrdered> order;
};

class KeyOrderCache {
 public:
  // order_of: the order of the `count` members at `from` (2 to kMaxOrdered)
  // of an object on nesting level `level`: the level's last order when the
  // keys are the same, else a new one, which becomes the level's.
  const KeyOrder& order_of(std::size_t level, const MemberNode* from, std::size_t count);

 private:
  std::vector<KeyOrder> by_level_;
};

// sort_members puts the `n` members at `members` in byte order of their
// keys, keeping the last of members with equal keys, and returns how many
// remain. The members are small and plain, so they are sorted in place.
std::size_t sort_members(MemberNode* members, std::size_t n);

}  // namespace json::internal
