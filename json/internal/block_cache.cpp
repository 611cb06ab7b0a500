// The per-thread block cache (see json/internal/block_cache.hpp).
#include "json/internal/block_cache.hpp"

#include <array>
#include <cstdlib>
#include <new>

namespace json::internal {

namespace {

class BlockCache {
 public:
  BlockCache() = default;
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  ~BlockCache() {
    for (std::size_t i = 0; i < count_; ++i) std::free(blocks_[i]);
  }

  // take: the smallest kept block of at least `size` bytes, or nullptr.
  BlockHeader* take(std::size_t size) noexcept {
    std::size_t best = count_;
    for (std::size_t i = 0; i < count_; ++i) {
      if (blocks_[i]->size >= size && (best == count_ || blocks_[i]->size < blocks_[best]->size))
        best = i;
    }
    if (best == count_) return nullptr;
    BlockHeader* block = blocks_[best];
    blocks_[best] = blocks_[--count_];
    bytes_ -= block->size;
    return block;
  }

  // give: keeps `block` or frees it.
  void give(BlockHeader* block) noexcept {
    if (block->size >= kCachedBlockLeast && count_ < blocks_.size() &&
        bytes_ + block->size <= kCachedBytesMost) {
      blocks_[count_++] = block;
      bytes_ += block->size;
    } else {
      std::free(block);
    }
  }

 private:
  std::array<BlockHeader*, 8> blocks_{};
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
};

// Set once the thread's cache is destroyed: a document freed by a later
// destructor of that thread then frees its blocks at once.
thread_local bool cache_closed = false;

struct ThreadBlockCache : BlockCache {
  ~ThreadBlockCache() { cache_closed = true; }
};
thread_local ThreadBlockCache thread_cache;

BlockHeader* take_cached_block(std::size_t size) noexcept {
  return cache_closed ? nullptr : thread_cache.take(size);
}

}  // namespace

void give_block(BlockHeader* block) noexcept {
  if (cache_closed) {
    std::free(block);
  } else {
    thread_cache.give(block);
  }
}

BlockHeader* new_block(std::size_t size) {
  if (size >= kCachedBlockLeast) {
    if (BlockHeader* block = take_cached_block(size)) return block;
  }
  auto* block = static_cast<BlockHeader*>(std::malloc(size));
  if (block == nullptr) throw std::bad_alloc();
  block->size = size;
  return block;
}

}  // namespace json::internal
