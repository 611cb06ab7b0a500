// What the two implementations of NativeThread (thread_posix.cpp,
// thread_windows.cpp) share: the stack size a request becomes, and the start
// of a thread's body. OS-independent.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace platform::internal {

// kMinimumThreadStack: the smallest stack a thread is given, so that a tiny
// request never produces a thread that cannot even run its body.
inline constexpr std::size_t kMinimumThreadStack = 64 * 1024;

// thread_stack_size: the stack a thread that asks for `requested` bytes is
// created with: at least `minimum` (and kMinimumThreadStack), rounded up to
// whole pages of `page` bytes. Absent when that stack and one guard page
// together do not fit the machine word: no system can reserve such a stack,
// and the request is invalid input on every target.
std::optional<std::size_t> thread_stack_size(std::size_t requested, std::size_t minimum,
                                             std::size_t page);

// run_thread_body runs and then destroys `body`, the function handed to a new
// thread. An exception that leaves the body would end the process anyway; it
// ends it plainly instead of unwinding into the system's thread start.
void run_thread_body(std::function<void()>* body) noexcept;

}  // namespace platform::internal
