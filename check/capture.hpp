// Per-thread output capture, thread names and stops.
//
// While a check runs, the runner makes a CaptureBuffer the capture target of
// the check's thread. Everything the thread prints through the program's
// output facilities (print_out / print_err, std::cout / std::cerr / std::clog
// once install_stream_capture has run) and every failure report raised on the
// thread is appended to that buffer instead of reaching the console. Threads
// that a check starts with start_thread inherit the target while capture
// inheritance is on.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "zelvane/platform/io_error.hpp"
#include "zelvane/platform/result.hpp"

namespace check {

// CaptureBuffer: a growable byte list behind its own lock, shared by a check's
// thread, the threads it starts and the runner's final copy.
class CaptureBuffer {
 public:
  // Forwarder: receives every append in place of the buffer, under the
  // buffer's lock (so in order). A check in a child process hands its output
  // on as it is written, so that a crash loses none of it.
  using Forwarder = void (*)(void* context, std::string_view bytes);

  void append(std::string_view bytes);
  // forward_to makes `forwarder` the receiver of every later append.
  void forward_to(Forwarder forwarder, void* context);
  std::string copy() const;
  // take: the bytes so far, moved out; the buffer is left empty.
  std::string take();

 private:
  mutable std::mutex mutex_;
  std::string bytes_;
  Forwarder forwarder_ = nullptr;
  void* context_ = nullptr;
};

using CaptureTarget = std::shared_ptr<CaptureBuffer>;

// current_capture: the calling thread's capture target, or nullptr.
CaptureTarget current_capture();
// set_current_capture makes `target` the calling thread's capture target
// (nullptr removes it) and returns the previous one.
CaptureTarget set_current_capture(CaptureTarget target);

// print_out / print_err: the program's output facilities. With a capture
// target the bytes are appended to it; otherwise they are written to standard
// output / standard error under that stream's lock.
platform::Status<> print_out(std::string_view bytes);
platform::Status<> print_err(std::string_view bytes);

// install_stream_capture routes std::cout, std::cerr and std::clog through
// print_out / print_err (idempotent, process-wide).
void install_stream_capture();

// Capture inheritance: while on, start_thread hands the starting thread's
// capture target (and nothing else) to the new thread.
void set_capture_inheritance(bool on);
bool capture_inheritance();

// start_thread: the thread facility that checks use to start threads of their
// own; the new thread inherits the capture target when inheritance is on.
template <class F>
std::thread start_thread(F&& body) {
  CaptureTarget inherited = capture_inheritance() ? current_capture() : nullptr;
  return std::thread([inherited = std::move(inherited), body = std::forward<F>(body)]() mutable {
    set_current_capture(inherited);
    body();
  });
}

// Thread names as failure reports show them. set_thread_name keeps the full
// name for the calling thread and also sets the (possibly shorter) OS name.
void set_thread_name(std::string name);
// set_lasting_thread_name: set_thread_name for a name whose text outlives the
// calling thread (a check's name): the text is referred to, not copied.
void set_lasting_thread_name(std::string_view name);
// CurrentCheck names the check that runs on the calling thread, from its
// construction to its end (the runner makes one around each check's body,
// on whichever thread the body runs); the name's text must outlive it.
// current_check_name: that name, empty outside a check. A check keeps files
// under its own name with it.
class CurrentCheck {
 public:
  explicit CurrentCheck(std::string_view name);
  ~CurrentCheck();
  CurrentCheck(const CurrentCheck&) = delete;
  CurrentCheck& operator=(const CurrentCheck&) = delete;

 private:
  std::string_view previous_;
};
std::string_view current_check_name();

// Stops. When a time limit ends a check, or work a check waits for (a tool
// it runs), the line that says so is the first reason of the check's
// failure, before the expectation that then fails.
// stop_line: that line, "the WHAT was stopped after N second(s) (SETTING)"
// and a line feed; the one wording of every such stop.
std::string stop_line(std::string_view what, std::uint64_t seconds, std::string_view setting);
// note_stop writes `line` (a stop_line) where the calling thread's output
// goes and keeps it, without its line feed, for the runner: take_stop gives
// the kept line of the calling thread and forgets it (empty when none).
void note_stop(std::string_view line);
std::string take_stop();

// mark_main_thread records the calling thread as the process's main thread.
void mark_main_thread();
// thread_display_name: the kept name; else "main" for the main thread; else
// "<unnamed>".
std::string thread_display_name();

}  // namespace check
