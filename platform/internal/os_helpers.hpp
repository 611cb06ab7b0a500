// Helpers shared by the platform layer's implementation files; not part of
// the layer's interface. OS-independent: the per-OS primitives live in
// posix_support.hpp and windows_support.hpp.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "zelvane/platform/io_error.hpp"
#include "zelvane/platform/result.hpp"

namespace platform::internal {

// errno_error: an error from a C runtime or pthreads error number (the value
// of errno, or a pthreads return code). On POSIX this is the OS error itself;
// on Windows, where OS errors are Win32 codes, the C runtime number keeps its
// text and kind but is reported as an error with a message.
IoError errno_error(int number);

// out_of_memory_error: the OS's own error for memory that cannot be had
// (ENOMEM, ERROR_NOT_ENOUGH_MEMORY), as a failed read reports it.
IoError out_of_memory_error();

// page_size: the memory page size, for rounding thread stack sizes.
std::size_t page_size();

// lazy_reserve_size: how much memory one output buffer may ask for at once
// when only the pages written are to cost anything. On POSIX, anonymous
// memory is backed page by page as it is touched, so a large reservation is
// free until used (1 GiB). The Windows C runtime heap commits all it hands
// out, charging every byte against the system's commit limit, so there no
// reservation is made (0) and a buffer grows geometrically instead.
std::size_t lazy_reserve_size();

// advise_huge_pages asks the OS to back the whole 2 MiB pages inside
// [data, data + size) with huge pages, where it gives them (Linux
// transparent huge pages; Windows gives large pages only to privileged,
// fully committed allocations, so there it does nothing).
void advise_huge_pages(void* data, std::size_t size);

// write_all hands every unit of `units` to `write_some`, which writes a
// prefix and returns how many units it took (an interrupted write is its own
// business to repeat). A write that takes nothing ends the loop with
// IoError::write_zero().
template <class Char, class WriteSome>
Status<> write_all(std::basic_string_view<Char> units, WriteSome&& write_some) {
  while (!units.empty()) {
    Result<std::size_t> written = write_some(units);
    if (!written.ok()) return err(std::move(written).error());
    if (*written == 0) return err(IoError::write_zero());
    units.remove_prefix(*written);
  }
  return {};
}

// wait_until waits until `deadline` (of the clock that `now` reads) through
// `wait_for`, which waits at most a given time, never more than `longest`,
// and returns true when what it waits for happened first. Returns true when
// that ended the wait, false when the deadline came. A system wait whose time
// is a 32-bit count of milliseconds (about 49.7 days at most) so serves a
// deadline of any distance.
template <class Now, class WaitFor>
bool wait_until(std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds longest,
                Now&& now, WaitFor&& wait_for) {
  while (true) {
    const auto left = deadline - now();
    if (left <= left.zero()) return false;
    auto piece = std::chrono::ceil<std::chrono::milliseconds>(left);
    if (piece > longest) piece = longest;
    if (wait_for(piece)) return true;
  }
}

// ReadSome: what one read of a pipe or file gave: `bytes` read, the end of
// the stream, or an error. A read of zero bytes that is not the end (a
// zero-byte write on a Windows pipe) is neither.
struct ReadSome {
  std::size_t bytes = 0;
  bool end = false;
  std::optional<IoError> error;
};

}  // namespace platform::internal
