// The memory blocks a document is made of, and the per-thread cache that keeps
// a few large ones between parses.
//
// A document's memory comes in blocks from malloc, each starting with a
// BlockHeader. When a document is freed, its large blocks are kept for the
// next parse on the freeing thread (a few, up to a bound), because a large
// block given back to the system costs a page fault for each of its pages the
// next time it is used: for a large document that is most of a parse's time.
// Nothing else is kept between parses, so parses on several threads share
// nothing.
#pragma once

#include <cstddef>

namespace json::internal {

struct BlockHeader {
  BlockHeader* next;  // the next block of the same arena
  std::size_t size;   // bytes of the block, header included
};

// Blocks below this size are left to malloc's own free lists.
inline constexpr std::size_t kCachedBlockLeast = std::size_t{64} << 10;
// The most bytes one thread's cache keeps.
inline constexpr std::size_t kCachedBytesMost = std::size_t{64} << 20;

// new_block: a block of at least `size` bytes (its header's size says how
// many), from this thread's cache where it has one. Throws std::bad_alloc.
BlockHeader* new_block(std::size_t size);

// give_block: `block` goes to this thread's cache, or back to malloc.
void give_block(BlockHeader* block) noexcept;

}  // namespace json::internal
