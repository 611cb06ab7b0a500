// The memory of one document.
//
// An Arena hands out memory from chunks (blocks of json/internal/
// block_cache.hpp), each used from its start to its end, all freed together.
// The content of the root (its elements, members or string bytes) is preceded
// by the arena's address, so that the root value, which holds only that
// content's address, can free the arena.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "json/internal/block_cache.hpp"
#include "json/internal/node.hpp"
#include "json/value.hpp"

namespace json::internal {

// The first chunk of an arena for a tree built or copied outside a parse.
inline constexpr std::size_t kSmallArenaChunk = 4096 - 64;

class Arena {
 public:
  explicit Arena(std::size_t first_chunk) noexcept : next_size_(first_chunk) {}
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  // adopt: `chunk` joins the arena and is freed with it; all but its header
  // is the caller's.
  void adopt(BlockHeader* chunk) noexcept {
    chunk->next = head_;
    if (head_ == nullptr) {
      head_ = chunk;  // no chunk to allocate from yet: the next request makes one
    } else {
      // Keep the chunk allocated from at the front.
      chunk->next = head_->next;
      head_->next = chunk;
    }
  }

  // set_root_arena writes the arena's address just before a root's content
  // that did not come from allocate_root.
  void set_root_arena(void* data) noexcept {
    Arena* self = this;
    std::memcpy(static_cast<char*>(data) - sizeof(Arena*), &self, sizeof self);
  }

  // allocate: `bytes` bytes aligned to 8.
  void* allocate(std::size_t bytes) {
    bytes = (bytes + 7) & ~std::size_t{7};
    if (static_cast<std::size_t>(end_ - cur_) < bytes) grow(bytes);
    void* p = cur_;
    cur_ += bytes;
    return p;
  }

  // allocate_root: room for the root's content, after the arena's address.
  void* allocate_root(std::size_t bytes) {
    auto* slot = static_cast<Arena**>(allocate(bytes + sizeof(Arena*)));
    *slot = this;
    return slot + 1;
  }

  // of_root: the arena whose root content starts at `data`.
  static Arena* of_root(const void* data) noexcept {
    Arena* arena;
    std::memcpy(&arena, static_cast<const char*>(data) - sizeof(Arena*), sizeof arena);
    return arena;
  }

  // content: room for a container's elements or members; nothing for an
  // empty container that is not a root.
  void* content(std::size_t bytes, bool root) {
    if (root) return allocate_root(bytes);
    return bytes == 0 ? nullptr : allocate(bytes);
  }

  // copy_string: `bytes` as a string node in this arena.
  JsonString copy_string(std::string_view bytes, bool root) {
    const std::uint64_t tag = make_tag(JsonValue::Kind::String, bytes.size());
    if (root) {
      char* data = static_cast<char*>(allocate_root(bytes.size()));
      if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
      return NodeAccess::string(tag, data);
    }
    if (bytes.size() <= sizeof(const char*)) {
      // Short strings (most keys) are kept in the node, the bytes after
      // them cleared.
      const char* word = nullptr;
      std::memcpy(&word, bytes.data(), bytes.size());
      return NodeAccess::string(tag | kInlineBit, word);
    }
    char* data = static_cast<char*>(allocate(bytes.size()));
    std::memcpy(data, bytes.data(), bytes.size());
    return NodeAccess::string(tag, data);
  }

  // copy_tree: `value` and everything under it as a node of this arena.
  Node copy_tree(const JsonValue& value, bool root);

 private:
  void grow(std::size_t bytes);
  Node copy_array(const JsonArray& from, bool root);
  Node copy_object(const JsonObject& from, bool root);

  BlockHeader* head_ = nullptr;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  std::size_t next_size_;
};

}  // namespace json::internal
