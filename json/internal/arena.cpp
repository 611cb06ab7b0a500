// The document arena (see json/internal/arena.hpp).
#include "json/internal/arena.hpp"

namespace json::internal {

namespace {

// Chunks double up to this size; a larger request gets a chunk of its own.
constexpr std::size_t kLargestChunk = std::size_t{8} << 20;

}  // namespace

Arena::~Arena() {
  while (head_ != nullptr) {
    // Read before give_block, which may free the block or hand it to the cache for reuse.
    BlockHeader* next = head_->next;
    give_block(head_);
    head_ = next;
  }
}

// What is left of the current chunk is abandoned. new_block comes before any change to a field, so
// a std::bad_alloc leaves the arena as it was.
void Arena::grow(std::size_t bytes) {
  BlockHeader* chunk = new_block(std::max(next_size_, bytes + sizeof(BlockHeader)));
  chunk->next = head_;
  head_ = chunk;
  cur_ = reinterpret_cast<char*>(chunk + 1);
  // Uses the size in the header, since a cached block can be larger than the one asked for.
  end_ = reinterpret_cast<char*>(chunk) + chunk->size;
  next_size_ = std::min(next_size_ * 2, kLargestChunk);
}

Node Arena::copy_tree(const JsonValue& value, bool root) {
  switch (value.kind()) {
    case JsonValue::Kind::String: {
      Node out;
      out.string = copy_string(value.as_string()->view(), root);
      return out;
    }
    case JsonValue::Kind::Array:
      return copy_array(*value.as_array(), root);
    case JsonValue::Kind::Object:
      return copy_object(*value.as_object(), root);
    default: {
      Node out;
      out.scalar = NodeAccess::node(value).scalar;
      // Keeps the kind byte and clears the tag's higher bits.
      out.scalar.tag &= kKindMask;
      return out;
    }
  }
}

Node Arena::copy_array(const JsonArray& from, bool root) {
  const std::size_t n = from.size();
  auto* elements = static_cast<JsonValue*>(content(n * sizeof(JsonValue), root));
  // The elements are raw memory, so each is constructed in place. Children pass false because only
  // the topmost node carries the arena's address.
  for (std::size_t i = 0; i < n; ++i)
    NodeAccess::construct(elements + i, copy_tree(from[i], false));
  return NodeAccess::array(n, elements);
}

Node Arena::copy_object(const JsonObject& from, bool root) {
  const std::size_t n = from.size();
  auto* members = static_cast<JsonMember*>(content(n * sizeof(JsonMember), root));
  for (std::size_t i = 0; i < n; ++i) {
    // Members keep the source's order; nothing is sorted or merged here. Keys are copied too, so
    // long ones do not point into the source.
    new (members + i) JsonMember{copy_string(from[i].key.view(), false),
                                 NodeAccess::value(copy_tree(from[i].value, false))};
  }
  return NodeAccess::object(n, members);
}

}  // namespace json::internal
