// NativeThread through pthreads, on both targets (mingw-w64's winpthreads on
// Windows): std::thread cannot choose a stack size.
#include "platform/thread.hpp"

#include <pthread.h>

#include <cerrno>
#include <climits>
#include <exception>
#include <utility>

#include "platform/internal/os_helpers.hpp"

namespace platform {

struct NativeThread::State {
  pthread_t handle;
  bool joinable = true;
};

namespace {

extern "C" void* thread_start(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  // An exception that leaves the body would end the process anyway; say so
  // plainly instead of unwinding into the thread library.
  try {
    (*body)();
  } catch (...) {
    std::terminate();
  }
  return nullptr;
}

// stack_size_for: the requested size raised to a floor and rounded up to
// whole pages. The floor (64 KiB, or the system minimum when larger) keeps a
// tiny request from producing a thread that cannot even run its body.
std::size_t stack_size_for(std::size_t requested) {
  std::size_t minimum = 64 * 1024;
#ifdef PTHREAD_STACK_MIN
  if (static_cast<std::size_t>(PTHREAD_STACK_MIN) > minimum) {
    minimum = static_cast<std::size_t>(PTHREAD_STACK_MIN);
  }
#endif
  std::size_t size = requested < minimum ? minimum : requested;
  std::size_t page = internal::page_size();
  std::size_t rounded = (size + page - 1) / page * page;
  return rounded < size ? size : rounded;  // on overflow keep the request
}

}  // namespace

NativeThread::NativeThread(std::unique_ptr<State> state) : state_(std::move(state)) {}

NativeThread::NativeThread(NativeThread&&) noexcept = default;

NativeThread& NativeThread::operator=(NativeThread&& other) noexcept {
  if (this != &other) {
    detach();
    state_ = std::move(other.state_);
  }
  return *this;
}

NativeThread::~NativeThread() {
  detach();
}

void NativeThread::join() {
  if (state_ && state_->joinable) {
    state_->joinable = false;
    ::pthread_join(state_->handle, nullptr);
  }
}

void NativeThread::detach() {
  if (state_ && state_->joinable) {
    state_->joinable = false;
    ::pthread_detach(state_->handle);
  }
}

Result<NativeThread> spawn_thread(std::function<void()> body,
                                  std::optional<std::size_t> stack_size) {
  pthread_attr_t attr;
  int rc = ::pthread_attr_init(&attr);
  if (rc != 0) return err(internal::errno_error(rc));
  if (stack_size) {
    rc = ::pthread_attr_setstacksize(&attr, stack_size_for(*stack_size));
    if (rc != 0) {
      ::pthread_attr_destroy(&attr);
      return err(internal::errno_error(rc));
    }
  }
  auto state = std::make_unique<NativeThread::State>();
  auto* arg = new std::function<void()>(std::move(body));
  rc = ::pthread_create(&state->handle, &attr, thread_start, arg);
  ::pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete arg;
    return err(internal::errno_error(rc));
  }
  return NativeThread(std::move(state));
}

}  // namespace platform
