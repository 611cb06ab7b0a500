// NativeThread through pthreads: std::thread cannot choose a stack size.
#include <pthread.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "platform/internal/os_helpers.hpp"
#include "platform/internal/thread_support.hpp"
#include "platform/thread.hpp"

namespace platform {

struct NativeThread::State {
  pthread_t handle;
  bool joinable = true;
};

namespace {

extern "C" void* thread_start(void* arg) {
  internal::run_thread_body(static_cast<std::function<void()>*>(arg));
  return nullptr;
}

// system_minimum_stack: the smallest stack pthreads accepts, where the
// system names one (glibc asks the running system).
std::size_t system_minimum_stack() {
#ifdef PTHREAD_STACK_MIN
  const long minimum = PTHREAD_STACK_MIN;
  return minimum > 0 ? static_cast<std::size_t>(minimum) : 0;
#else
  return 0;
#endif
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
    const std::optional<std::size_t> size =
        internal::thread_stack_size(*stack_size, system_minimum_stack(), internal::page_size());
    // A stack that cannot even be sized is the invalid argument pthreads
    // itself reports for one whose guard page does not fit.
    rc = size ? ::pthread_attr_setstacksize(&attr, *size) : EINVAL;
    if (rc != 0) {
      ::pthread_attr_destroy(&attr);
      return err(internal::errno_error(rc));
    }
  }
  auto state = std::make_unique<NativeThread::State>();
  auto* arg = new std::function<void()>(std::move(body));
  // A stack the system cannot reserve comes back as EAGAIN, the error of a
  // thread limit: pthreads reports every shortage of resources so.
  rc = ::pthread_create(&state->handle, &attr, thread_start, arg);
  ::pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete arg;
    return err(internal::errno_error(rc));
  }
  return NativeThread(std::move(state));
}

}  // namespace platform
