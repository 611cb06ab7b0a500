// The key-order cache and the sorting of large objects (see
// json/internal/key_order.hpp).
#include "json/internal/key_order.hpp"

namespace json::internal {

namespace {

// order_anew fills `known` with the order of the `count` members at `from`:
// a stable insertion sort of their places, then the last of each run of
// equal keys kept.
void order_anew(KeyOrder& known, const MemberNode* from, std::size_t count) {
  std::uint8_t* const order = known.order.data();
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t j = i;
    while (j > 0 && key_less(from[i].key, from[order[j - 1]].key)) {
      order[j] = order[j - 1];
      --j;
    }
    order[j] = static_cast<std::uint8_t>(i);
  }
  std::size_t kept = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (k + 1 < count && key_equal(from[order[k]].key, from[order[k + 1]].key)) continue;
    order[kept++] = order[k];
  }
  for (std::size_t i = 0; i < count; ++i) known.keys[i] = from[i].key;
  known.count = count;
  known.kept = kept;
}

}  // namespace

const KeyOrder& KeyOrderCache::order_of(std::size_t level, const MemberNode* from,
                                        std::size_t count) {
  if (by_level_.size() <= level) by_level_.resize(level + 1);
  KeyOrder& known = by_level_[level];
  if (known.count == count) {
    std::size_t i = 0;
    while (i < count && same_key(known.keys[i], from[i].key)) ++i;
    if (i == count) return known;
  }
  order_anew(known, from, count);
  return known;
}

std::size_t sort_members(MemberNode* members, std::size_t n) {
  std::size_t i = 1;
  while (i < n && key_less(members[i - 1].key, members[i].key)) ++i;
  if (i >= n) return n;  // sorted, each key once
  std::stable_sort(members, members + n,
                   [](const MemberNode& a, const MemberNode& b) { return key_less(a.key, b.key); });
  std::size_t kept = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (k + 1 < n && key_equal(members[k].key, members[k + 1].key)) continue;
    members[kept++] = members[k];
  }
  return kept;
}

}  // namespace json::internal
