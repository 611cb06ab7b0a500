// NativeThread on Windows through CreateThread. Its stack size parameter is
// pointer-sized and, with STACK_SIZE_PARAM_IS_A_RESERVATION, the size of the
// reservation: the whole request reaches the system, which either reserves it
// or refuses the thread. (The C runtime's thread start takes the size as a
// 32-bit unsigned and would silently cut a request of 4 GiB or more.)
//
// A thread made here has the full C and C++ runtime: thread_local variables,
// their destructors and the pthreads calls behind std::mutex work on it, and
// what they keep per thread is released when the thread ends.
#include "platform/internal/windows_support.hpp"

#include <cstdint>
#include <utility>

#include "platform/internal/thread_support.hpp"
#include "platform/thread.hpp"

namespace platform {

struct NativeThread::State {
  internal::Handle handle;  // valid while the thread is neither joined nor detached
};

namespace {

DWORD WINAPI thread_start(LPVOID arg) {
  internal::run_thread_body(static_cast<std::function<void()>*>(arg));
  return 0;
}

// is_shortage: whether a failed thread creation means the system lacks what
// the thread needs (memory or address space for its stack, a thread or quota
// limit). pthreads reports all of these as EAGAIN, the error of a thread
// limit; here they become the same kind.
bool is_shortage(DWORD code) {
  switch (code) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_NOT_ENOUGH_QUOTA:
    case ERROR_MAX_THRDS_REACHED:
      return true;
    default:
      return false;
  }
}

// thread_error: the error of a failed thread creation, a shortage with the
// kind WouldBlock (the code and the system's message kept).
IoError thread_error(DWORD code) {
  IoError error = IoError::from_os_code(static_cast<std::int32_t>(code));
  if (!is_shortage(code)) return error;
  return IoError::os(static_cast<std::int32_t>(code), ErrorKind::WouldBlock, error.message());
}

// fits_address_space: whether a reservation of `size` bytes, rounded up to
// the allocation granularity, can lie in the process's address range at all.
// A larger one is refused here as the system refuses a reservation it cannot
// make, without asking it: a request near the top of the word is not one
// every implementation of the call handles.
bool fits_address_space(std::size_t size) {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  const auto low = reinterpret_cast<std::uintptr_t>(info.lpMinimumApplicationAddress);
  const auto high = reinterpret_cast<std::uintptr_t>(info.lpMaximumApplicationAddress);
  const std::size_t span = high - low;  // one byte short of the range's size
  if (size > span) return false;
  const std::size_t granularity =
      info.dwAllocationGranularity != 0 ? info.dwAllocationGranularity : 64 * 1024;
  const std::size_t rounded = (size + granularity - 1) / granularity * granularity;
  return rounded - 1 <= span;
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
  if (state_ && state_->handle.valid()) {
    WaitForSingleObject(state_->handle.get(), INFINITE);
    state_->handle.reset();
  }
}

void NativeThread::detach() {
  // The thread runs on and its object goes away when it ends.
  if (state_) state_->handle.reset();
}

Result<NativeThread> spawn_thread(std::function<void()> body,
                                  std::optional<std::size_t> stack_size) {
  SIZE_T reserve = 0;
  DWORD flags = 0;
  if (stack_size) {
    const std::optional<std::size_t> size =
        internal::thread_stack_size(*stack_size, 0, internal::page_size());
    if (!size) return err(IoError::from_os_code(ERROR_INVALID_PARAMETER));
    if (!fits_address_space(*size)) return err(thread_error(ERROR_NOT_ENOUGH_MEMORY));
    reserve = *size;
    flags = STACK_SIZE_PARAM_IS_A_RESERVATION;
  }
  auto state = std::make_unique<NativeThread::State>();
  auto* arg = new std::function<void()>(std::move(body));
  state->handle.reset(CreateThread(nullptr, reserve, thread_start, arg, flags, nullptr));
  if (!state->handle.valid()) {
    const DWORD code = GetLastError();
    delete arg;
    return err(thread_error(code));
  }
  return NativeThread(std::move(state));
}

}  // namespace platform
