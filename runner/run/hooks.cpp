#include "runner/run/hooks.hpp"

#include <atomic>

#include "check/capture.hpp"
#include "platform/stdio.hpp"

namespace runner {

namespace {

std::atomic<std::terminate_handler> g_wrapped{nullptr};
std::atomic<FlushWriter> g_writer{nullptr};
std::atomic<bool> g_installed{false};

[[noreturn]] void abort_flush_handler() {
  // Both locks are kept until the process ends: no other thread's output can
  // interleave with or follow the flushed bytes.
  platform::stderr_lock().lock();
  platform::stdout_lock().lock();
  if (check::CaptureTarget target = check::set_current_capture(nullptr)) {
    if (FlushWriter write = g_writer.load()) (void)write(target->copy());
  }
  std::terminate_handler wrapped = g_wrapped.load();
  if (wrapped != nullptr) wrapped();
  std::abort();
}

}  // namespace

void install_abort_flush(FlushWriter write) {
  g_writer.store(write);
  if (g_installed.exchange(true)) return;
  g_wrapped.store(std::set_terminate(&abort_flush_handler));
}

void install_abort_flush() {
  install_abort_flush(&platform::write_stdout);
}

void restore_failure_handler() {
  if (!g_installed.exchange(false)) return;
  std::set_terminate(g_wrapped.exchange(nullptr));
}

void install_capture_inheritance() {
  check::set_capture_inheritance(true);
}

}  // namespace runner
