/*
 * Checks that the abort-time flush writes the captured bytes before the earlier terminate handler
 * runs, and that installing and restoring keep that handler. The first part ends its process, so
 * it runs as a death test matched on standard error.
 */
#include "runner/run/hooks.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "check/capture.hpp"
#include "platform/stdio.hpp"

namespace runner {
namespace {

platform::Status<> flush_to_stderr(std::string_view bytes) {
  return platform::write_stderr("flushed:" + std::string(bytes));
}

[[noreturn]] void previous_handler() {
  (void)platform::write_stderr(check::current_capture() ? "previous attached"
                                                        : "previous detached");
  std::abort();
}

void terminate_with_captured_output() {
  // Set before the install, which wraps whatever handler is current at that moment.
  std::set_terminate(&previous_handler);
  install_abort_flush(&flush_to_stderr);
  auto buffer = std::make_shared<check::CaptureBuffer>();
  buffer->append("captured;");
  check::set_current_capture(buffer);
  std::terminate();
}

TEST(AbortFlushDeathTest, FlushesTheDetachedCaptureThenCallsThePreviousHandler) {
  // The threadsafe style runs the test afresh in a new process, so the death does not depend on
  // this process's threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(terminate_with_captured_output(), "flushed:captured;previous detached");
}

TEST(AbortFlush, RestoreGivesBackTheWrappedHandlerOnce) {
  const std::terminate_handler before = std::get_terminate();
  install_abort_flush(&flush_to_stderr);
  const std::terminate_handler installed = std::get_terminate();
  EXPECT_NE(installed, before);
  install_abort_flush(&flush_to_stderr);
  EXPECT_EQ(std::get_terminate(), installed) << "a second install does not wrap the wrapper";
  restore_failure_handler();
  EXPECT_EQ(std::get_terminate(), before);
  restore_failure_handler();
  EXPECT_EQ(std::get_terminate(), before) << "restoring without an install changes nothing";
}

}  // namespace
}  // namespace runner
