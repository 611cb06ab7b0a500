// The output collector (internal/output_collector.hpp).
#include "platform/internal/output_collector.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace platform::internal {

char* OutputCollector::room_for(std::size_t bytes) {
  // Within the capacity, so resize never allocates; it zero-fills only what
  // lies beyond the string's size, which no earlier read's room covered.
  if (out_.size() < filled_ + bytes) out_.resize(filled_ + bytes);
  return out_.data() + filled_;
}

bool OutputCollector::read_once(ByteSource& source) {
  if (error_) return false;
  ReadSome got;
  if (out_.capacity() - filled_ < kProbe) {
    // Little or no room left: read into the stack first, so that an output
    // that ends here never pays for a larger buffer.
    char probe[kProbe];
    got = source.read_some(probe, sizeof probe);
    if (got.bytes > 0) {
      if (out_.capacity() - filled_ < got.bytes && !grow(got.bytes)) {
        error_ = out_of_memory_error();
        return false;
      }
      std::memcpy(room_for(got.bytes), probe, got.bytes);
      filled_ += got.bytes;
    }
  } else {
    const std::size_t room = std::min(out_.capacity() - filled_, kMaxRead);
    got = source.read_some(room_for(room), room);
    if (!got.error) filled_ += got.bytes;
  }
  if (got.error) {
    error_ = std::move(got.error);
    return false;
  }
  return !got.end;
}

// grow moves the bytes into a larger string; false when no memory is left,
// so that the caller reports an error instead of throwing.
bool OutputCollector::grow(std::size_t needed) {
  const std::size_t capacity = out_.capacity();
  const std::size_t least = filled_ + needed;
  const std::size_t sizes[] = {capacity < kFirstCapacity ? kFirstCapacity : 0,
                               capacity < reserve_ ? reserve_ : capacity * 2,
                               capacity + capacity / 2 + kFirstCapacity};
  for (std::size_t size : sizes) {
    if (size < least) continue;
    try {
      // A new string, advised before the bytes so far are copied into it.
      std::string next;
      next.reserve(size);
      advise_huge_pages(next.data(), next.capacity());
      next.append(out_.data(), filled_);
      out_.swap(next);
      return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
  }
  return false;
}

}  // namespace platform::internal
