// The output collector (internal/output_collector.hpp). This file is built as
// C++23 where the compiler allows, for std::string::resize_and_overwrite:
// reads then land in the string's spare room without zero-filling it first.
#include "platform/internal/output_collector.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace platform::internal {
namespace {

// append_in_place lets `fill` write at most `room` bytes after the string's
// end and keeps the bytes it reports.
template <class Fill>
void append_in_place(std::string& out, std::size_t room, Fill fill) {
  const std::size_t used = out.size();
#if defined(__cpp_lib_string_resize_and_overwrite)
  out.resize_and_overwrite(used + room,
                           [&](char* data, std::size_t) { return used + fill(data + used); });
#else
  out.resize(used + room);
  out.resize(used + fill(out.data() + used));
#endif
}

}  // namespace

bool OutputCollector::read_once(ByteSource& source) {
  if (error_) return false;
  ReadSome got;
  if (out_.capacity() - out_.size() < kProbe) {
    // Little or no room left: read into the stack first, so that an output
    // that ends here never pays for a larger buffer.
    char probe[kProbe];
    got = source.read_some(probe, sizeof probe);
    if (got.bytes > 0) {
      if (out_.capacity() - out_.size() < got.bytes && !grow(got.bytes)) {
        error_ = out_of_memory_error();
        return false;
      }
      out_.append(probe, got.bytes);
    }
  } else {
    const std::size_t room = std::min(out_.capacity() - out_.size(), kMaxRead);
    append_in_place(out_, room, [&](char* data) {
      got = source.read_some(data, room);
      return got.error ? 0 : got.bytes;
    });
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
  const std::size_t least = out_.size() + needed;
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
      next.append(out_);
      out_.swap(next);
      return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
  }
  return false;
}

}  // namespace platform::internal
