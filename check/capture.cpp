// Per-thread output capture, the program's output facilities, thread names
// and stops (see check/capture.hpp).
#include "check/capture.hpp"

#include <atomic>
#include <mutex>
#include <optional>
#include <streambuf>
#include <utility>

#include "check/std_streams.hpp"
#include "platform/stdio.hpp"
#include "platform/system.hpp"

namespace check {
namespace {

thread_local CaptureTarget t_capture;
thread_local std::optional<std::string> t_thread_name;
// Holds a view, so the named text must stay alive until the thread ends or the name is replaced.
thread_local std::optional<std::string_view> t_lasting_thread_name;
thread_local std::string_view t_current_check;
thread_local std::string t_stop;

std::atomic<bool> g_inheritance{false};
// A default id matches no running thread, so no thread is shown as "main" before mark_main_thread
// has run.
std::atomic<std::thread::id> g_main_thread{std::thread::id()};

// ForwardingStreamBuf hands every write straight to print_out or print_err.
// It keeps no buffer, so it holds no state that threads could share and each
// insertion reaches the current thread's capture target (or the console) at
// once.
class ForwardingStreamBuf : public std::streambuf {
 public:
  using Sink = platform::Status<> (*)(std::string_view);
  explicit ForwardingStreamBuf(Sink sink) : sink_(sink) {}

 protected:
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    // Without this, a negative count would become a huge length in the cast below.
    if (count <= 0) return 0;
    // A write counts as whole or not at all: when the sink fails, 0 is returned, and the stream
    // that made the insertion goes into its error state.
    return sink_(std::string_view(data, static_cast<std::size_t>(count))).ok() ? count : 0;
  }

  // No put area is ever set, so a character written singly arrives here. An eof argument carries
  // no character and is answered with success, since eof as the result would mean failure.
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    return sink_(std::string_view(&c, 1)).ok() ? ch : traits_type::eof();
  }

  // Nothing is held back, so std::flush and std::endl succeed without work.
  int sync() override { return 0; }

 private:
  Sink sink_;
};

}  // namespace

void CaptureBuffer::append(std::string_view bytes) {
  std::lock_guard<std::mutex> guard(mutex_);
  // The forwarder runs with mutex_ held. It must not call back into this buffer, because the mutex
  // is not recursive.
  if (forwarder_ != nullptr) {
    forwarder_(context_, bytes);
    return;
  }
  bytes_.append(bytes);
}

// Bytes gathered earlier stay in bytes_ and are not replayed to the forwarder; copy and take still
// return them. A null forwarder switches back to gathering.
void CaptureBuffer::forward_to(Forwarder forwarder, void* context) {
  std::lock_guard<std::mutex> guard(mutex_);
  forwarder_ = forwarder;
  context_ = context;
}

std::string CaptureBuffer::copy() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return bytes_;
}

std::string CaptureBuffer::take() {
  std::lock_guard<std::mutex> guard(mutex_);
  // The exchange leaves a string that is certain to be empty, which a plain move would not
  // promise.
  return std::exchange(bytes_, std::string());
}

CaptureTarget current_capture() {
  return t_capture;
}

// Handing back the previous target lets callers nest captures: each restores what it got, in
// reverse order.
CaptureTarget set_current_capture(CaptureTarget target) {
  CaptureTarget previous = std::move(t_capture);
  t_capture = std::move(target);
  return previous;
}

platform::Status<> print_out(std::string_view bytes) {
  // A captured write takes no console lock and reports success; a write error can come only from
  // the console path below.
  if (t_capture) {
    t_capture->append(bytes);
    return {};
  }
  std::lock_guard<std::recursive_mutex> guard(platform::stdout_lock());
  return platform::write_stdout(bytes);
}

platform::Status<> print_err(std::string_view bytes) {
  if (t_capture) {
    t_capture->append(bytes);
    return {};
  }
  std::lock_guard<std::recursive_mutex> guard(platform::stderr_lock());
  return platform::write_stderr(bytes);
}

void install_stream_capture() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The buffers are never destroyed: the streams may still be written to
    // while static objects are destroyed at exit. The original buffers are
    // kept as well, so that nothing the library owns goes away.
    const StandardStreams streams = standard_streams();
    static std::streambuf* originals[3] = {streams.out.rdbuf(), streams.err.rdbuf(),
                                           streams.log.rdbuf()};
    static_cast<void>(originals);
    auto* out = new ForwardingStreamBuf(&print_out);
    auto* err = new ForwardingStreamBuf(&print_err);
    // Flushing goes through the buffers still in place, so text written before the switch comes
    // out ahead of anything written after it.
    streams.out.flush();
    streams.err.flush();
    streams.log.flush();
    streams.out.rdbuf(out);
    streams.err.rdbuf(err);
    // std::clog shares the buffer of std::cerr, which is harmless because that buffer keeps no
    // state between writes.
    streams.log.rdbuf(err);
  });
}

void set_capture_inheritance(bool on) {
  g_inheritance.store(on, std::memory_order_release);
}

bool capture_inheritance() {
  return g_inheritance.load(std::memory_order_acquire);
}

void set_thread_name(std::string name) {
  // The OS name is set first, because the next line moves the string away.
  platform::set_os_thread_name(name);
  t_thread_name = std::move(name);
  t_lasting_thread_name.reset();
}

void set_lasting_thread_name(std::string_view name) {
  platform::set_os_thread_name(name);
  // The owned name has to go: thread_display_name looks at it first, and it would hide the new
  // one.
  t_thread_name.reset();
  t_lasting_thread_name = name;
}

// The earlier name is kept in the object, so nested instances must end in reverse order and on the
// thread that made them.
CurrentCheck::CurrentCheck(std::string_view name) : previous_(t_current_check) {
  t_current_check = name;
}

CurrentCheck::~CurrentCheck() {
  t_current_check = previous_;
}

std::string_view current_check_name() {
  return t_current_check;
}

std::string stop_line(std::string_view what, std::uint64_t seconds, std::string_view setting) {
  return "the " + std::string(what) + " was stopped after " + std::to_string(seconds) + " second" +
         (seconds == 1 ? "" : "s") + " (" + std::string(setting) + ")\n";
}

void note_stop(std::string_view line) {
  (void)print_out(line);
  // A line without a line feed is kept whole, since find then gives npos. A second stop replaces
  // one that has not been taken.
  t_stop.assign(line.substr(0, line.find('\n')));
}

std::string take_stop() {
  return std::exchange(t_stop, {});
}

void mark_main_thread() {
  g_main_thread.store(std::this_thread::get_id(), std::memory_order_release);
}

std::string thread_display_name() {
  // An explicit name wins even on the main thread; "main" is the answer only while that thread has
  // no name.
  if (t_thread_name) return *t_thread_name;
  if (t_lasting_thread_name) return std::string(*t_lasting_thread_name);
  if (g_main_thread.load(std::memory_order_acquire) == std::this_thread::get_id()) return "main";
  return "<unnamed>";
}

}  // namespace check
