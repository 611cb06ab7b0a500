// Threads with a chosen stack size, since std::thread cannot set one: made
// by pthreads on POSIX and by the system's own CreateThread on Windows, which
// takes the full pointer-sized stack reservation.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "zelvane/platform/io_error.hpp"
#include "zelvane/platform/result.hpp"

namespace platform {

class NativeThread {
 public:
  NativeThread(NativeThread&&) noexcept;
  NativeThread& operator=(NativeThread&&) noexcept;
  ~NativeThread();  // a thread neither joined nor detached is detached

  // join waits until the thread has ended.
  void join();
  void detach();

  struct State;

 private:
  friend Result<NativeThread> spawn_thread(std::function<void()>, std::optional<std::size_t>);
  explicit NativeThread(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// spawn_thread starts `body` on a new thread with the given stack size (the
// system default when absent); a size below 64 KiB is raised to it, and every
// size is rounded up to whole pages. The errors, alike on both targets:
// - the system refuses the thread because a limit is reached, or cannot
//   reserve a stack of that size: WouldBlock;
// - the size in whole pages and one guard page do not fit the machine word:
//   an invalid-input OS error (EINVAL, ERROR_INVALID_PARAMETER);
// - anything else: the system's error.
Result<NativeThread> spawn_thread(std::function<void()> body,
                                  std::optional<std::size_t> stack_size);

}  // namespace platform
