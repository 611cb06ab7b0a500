// Threads with a chosen stack size, created through pthreads on both targets
// (mingw-w64's posix threading provides them), since std::thread cannot set a
// stack size.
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
// system default when absent). When the system refuses a thread because a
// limit is reached, the error kind is WouldBlock.
Result<NativeThread> spawn_thread(std::function<void()> body,
                                  std::optional<std::size_t> stack_size);

}  // namespace platform
