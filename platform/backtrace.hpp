// Stack frames of the calling thread, for the backtraces of failure reports.
//
// capture_backtrace walks the calling thread's stack, innermost frame first,
// and describes each frame by its code address, the start address of the
// function that contains it (from the unwind tables, so it is known even when
// no symbol name is) and a demangled symbol name where one can be found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct StackFrame {
  std::uintptr_t address = 0;         // the frame's instruction pointer
  std::uintptr_t function_start = 0;  // 0 when unknown
  std::string symbol;                 // demangled where possible; empty when unknown
};

// capture_backtrace returns at most `max_frames` frames, starting with the
// caller of capture_backtrace itself.
std::vector<StackFrame> capture_backtrace(std::size_t max_frames);

// function_address: the entry address of a function, comparable with
// StackFrame::function_start.
template <class F>
std::uintptr_t function_address(F* function) {
  return reinterpret_cast<std::uintptr_t>(function);
}

}  // namespace platform
