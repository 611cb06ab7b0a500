// ScratchStack: where the elements of open arrays and the members of open
// objects wait while a document is read.
//
// A stack of plain values in one block (json/internal/block_cache.hpp), grown
// with realloc, which moves a large block by remapping its pages, not by
// copying them. The block keeps kRoom bytes before its first value, so that a
// container's values can be handed to the document's arena in place: the
// block's header and, for a root, the arena's address go there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "json/internal/block_cache.hpp"

namespace json::internal {

template <class T>
class ScratchStack {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  static constexpr std::size_t kRoom = sizeof(BlockHeader) + sizeof(void*);

  ScratchStack() = default;
  ScratchStack(const ScratchStack&) = delete;
  ScratchStack& operator=(const ScratchStack&) = delete;
  ~ScratchStack() {
    if (block_ != nullptr) give_block(block_);
  }

  std::size_t size() const noexcept { return size_; }
  T* data() noexcept { return block_ == nullptr ? nullptr : values_of(block_); }
  T& operator[](std::size_t i) noexcept { return data()[i]; }

  // push: `hint` is the capacity to start a new block with.
  T& push(const T& value, std::size_t hint = 64) {
    if (size_ == capacity_) grow(hint);
    T* slot = data() + size_++;
    *slot = value;
    return *slot;
  }
  // push_slot: a new value on top, for the caller to fill.
  T& push_slot(std::size_t hint = 64) {
    if (size_ == capacity_) grow(hint);
    return data()[size_++];
  }
  void truncate(std::size_t size) noexcept { size_ = size; }

  // take_block: the block, with its values in place; the stack is empty
  // afterwards and starts a new block when pushed.
  BlockHeader* take_block() noexcept {
    BlockHeader* block = block_;
    block_ = nullptr;
    size_ = capacity_ = 0;
    return block;
  }

  static T* values_of(BlockHeader* block) noexcept {
    return reinterpret_cast<T*>(reinterpret_cast<char*>(block) + kRoom);
  }

 private:
  void grow(std::size_t hint) {
    if (block_ == nullptr) {
      block_ = new_block(kRoom + std::max<std::size_t>(hint, 64) * sizeof(T));
    } else {
      const std::size_t size = kRoom + capacity_ * 2 * sizeof(T);
      auto* block = static_cast<BlockHeader*>(std::realloc(block_, size));
      if (block == nullptr) throw std::bad_alloc();
      block->size = size;
      block_ = block;
    }
    capacity_ = (block_->size - kRoom) / sizeof(T);
  }

  BlockHeader* block_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace json::internal
