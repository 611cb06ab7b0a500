// Failure reports and CheckFailure (see zelvane/check/failure.hpp).
//
// Lock order: the report lock is taken first, the standard-error lock only
// around each single write inside it.
#include "zelvane/check/failure.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "check/capture.hpp"
#include "check/internal/failure_state.hpp"
#include "check/public_names.hpp"
#include "platform/backtrace.hpp"
#include "platform/stdio.hpp"
#include "platform/system.hpp"
#include "text/ascii.hpp"

namespace check {
namespace {

// Reports of up to this many bytes, final line feed included, go out in a single write.
constexpr std::size_t kComposeBuffer = 512;
constexpr std::size_t kShortFrameLimit = 101;
// Counts raw frames, including the machinery and library frames that short mode drops later, so it
// is larger than the limit on printed frames.
constexpr std::size_t kCaptureFrameLimit = 256;

constexpr std::string_view kBacktraceNote =
    "note: run with `CHECK_BACKTRACE=1` environment variable to display a backtrace\n";
constexpr std::string_view kShortNote =
    "note: Some details are omitted, run with `CHECK_BACKTRACE=full` for a verbose backtrace.\n";

// The backtrace mode: kModeUnknown until first read, then published once.
constexpr int kModeUnknown = -1;
std::atomic<int> g_mode{kModeUnknown};
std::atomic<bool> g_note_written{false};
// While null, the report writes the note itself.
std::atomic<internal::NoteHandler> g_note_handler{nullptr};

std::mutex& report_lock() {
  static std::mutex* lock = new std::mutex;  // never destroyed: reports may come late
  return *lock;
}

}  // namespace

BacktraceMode internal::backtrace_mode_from(const platform::EnvValue& value) {
  if (value.state == platform::EnvValue::State::Absent) return BacktraceMode::Off;
  if (value.present() && value.value == "0") return BacktraceMode::Off;
  if (value.present() && value.value == "full") return BacktraceMode::Full;
  // Catches everything else: "1", an empty value and "FULL" all end here, because the comparisons
  // above are exact.
  return BacktraceMode::Short;
}

namespace {

// Destination of one report: the capture target, or standard error.
class Destination {
 public:
  // The target is looked up once, so that all pieces of a report go to the same place.
  Destination() : capture_(current_capture()) {}

  void write(std::string_view bytes) const {
    if (bytes.empty()) return;
    if (capture_) {
      capture_->append(bytes);
      return;
    }
    // The mutex is recursive, so a thread that already holds it when its check fails can still
    // write its report.
    std::lock_guard<std::recursive_mutex> guard(platform::stderr_lock());
    // A report that cannot reach standard error has nowhere else to go.
    static_cast<void>(platform::write_stderr(bytes));
  }

 private:
  CaptureTarget capture_;
};

// is_library_frame: a frame of the C++ standard library's plumbing (calls
// through std::function, std::invoke and the like), left out in short mode.
bool is_library_frame(const platform::StackFrame& frame) {
  const std::string_view symbol = frame.symbol;
  // Cutting at the first bracket leaves the return type and the name, and the last space then
  // separates the two: "void std::__invoke_impl<void>(f)" becomes "std::__invoke_impl". Without
  // the cut, "run(int, std::string)" would pass for a library frame because of its argument. An
  // empty symbol gives false, so such a frame is printed by address.
  std::string_view head = symbol.substr(0, symbol.find_first_of("<("));
  const std::size_t space = head.rfind(' ');
  if (space != std::string_view::npos) head.remove_prefix(space + 1);
  return head.starts_with("std::") || head.starts_with("__gnu_cxx::");
}

std::string frame_line(std::size_t index, const platform::StackFrame& frame) {
  std::string index_text = std::to_string(index);
  // Right-aligns the index in four columns, 7 becoming "   7". The size test keeps the unsigned
  // subtraction from wrapping for longer indexes.
  std::string line(index_text.size() < 4 ? 4 - index_text.size() : 0, ' ');
  line += index_text;
  line += ": ";
  if (!frame.symbol.empty()) {
    line += frame.symbol;
  } else {
    line += "0x";
    text::append_hex(line, frame.address);
  }
  line += '\n';
  return line;
}

void append_omitted(std::string& out, std::size_t count) {
  // Lets callers pass a count of zero without a test of their own.
  if (count == 0) return;
  out +=
      "      [... omitted " + std::to_string(count) + " frame" + (count > 1 ? "s" : "") + " ...]\n";
}

// backtrace_text: "stack backtrace:" and the frames of the failing thread.
// Short mode starts below the failure machinery (raise_failure and
// write_failure_report), ends above the check's start (run_check_body), prints
// at most 101 frames and marks runs of left-out library frames between
// printed ones.
[[gnu::noinline]] std::string backtrace_text(BacktraceMode mode) {
  const std::vector<platform::StackFrame> frames = platform::capture_backtrace(kCaptureFrameLimit);
  std::string out = "stack backtrace:\n";
  if (mode == BacktraceMode::Full) {
    for (std::size_t i = 0; i < frames.size(); ++i) out += frame_line(i, frames[i]);
    return out;
  }
  // Frames are matched by the start address of their function, which works without symbol names.
  // It needs these functions to have frames of their own, so they must stay noinline.
  const std::uintptr_t machinery[] = {platform::function_address(&raise_failure),
                                      platform::function_address(&write_failure_report)};
  const std::uintptr_t check_start = platform::function_address(&internal::run_check_body);
  std::size_t begin = 0;
  // Runs without a break so that begin ends up past the outermost machinery frame: with matches at
  // 1 and 2 it becomes 3. With no match it stays 0 and nothing is cut.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (std::find(std::begin(machinery), std::end(machinery), frames[i].function_start) !=
        std::end(machinery)) {
      begin = i + 1;
    }
  }
  // If the check's start is not on the stack, as on a thread the check created, the frames run to
  // the end of the capture.
  std::size_t end = frames.size();
  for (std::size_t i = begin; i < frames.size(); ++i) {
    if (frames[i].function_start == check_start) {
      end = i;
      break;
    }
  }
  std::size_t printed = 0;
  std::size_t omitted = 0;
  for (std::size_t i = begin; i < end && printed < kShortFrameLimit; ++i) {
    if (is_library_frame(frames[i])) {
      ++omitted;
      continue;
    }
    // Frames left out before the first printed one or after the last are not marked. Numbering
    // counts printed frames only: own, library, library, own gives 0, a mark for 2 frames, then 1.
    if (printed > 0) append_omitted(out, omitted);
    omitted = 0;
    out += frame_line(printed++, frames[i]);
  }
  out += kShortNote;
  return out;
}

}  // namespace

}  // namespace check

namespace zelvane {

BacktraceMode backtrace_mode() {
  int mode = check::g_mode.load(std::memory_order_acquire);
  if (mode == check::kModeUnknown) {
    // A failed exchange overwrites this with the mode another thread published, which is then the
    // value returned.
    int expected = check::kModeUnknown;
    const int read = static_cast<int>(
        check::internal::backtrace_mode_from(platform::get_env("CHECK_BACKTRACE")));
    // The first thread to publish wins; every thread then uses that value.
    mode = check::g_mode.compare_exchange_strong(expected, read, std::memory_order_acq_rel)
               ? read
               : expected;
  }
  return static_cast<BacktraceMode>(mode);
}

[[gnu::noinline]] void write_failure_report(std::string_view message, SourceLocation where) {
  const check::Destination destination;
  // Held until the backtrace or note is out, so reports of several threads do not mix. It is not
  // recursive: nothing called from here, the note handler included, may raise a failure or reset
  // the state.
  std::lock_guard<std::mutex> guard(check::report_lock());

  const std::string header = "\nthread '" + check::thread_display_name() + "' (" +
                             std::to_string(platform::current_thread_id()) + ") panicked at " +
                             std::string(where.file) + ":" + std::to_string(where.line) + ":" +
                             std::to_string(where.column) + ":\n";
  const std::size_t total = header.size() + message.size() + 1;
  if (total <= check::kComposeBuffer) {
    std::array<char, check::kComposeBuffer> buffer;
    char* at = buffer.data();
    std::memcpy(at, header.data(), header.size());
    at += header.size();
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!message.empty()) std::memcpy(at, message.data(), message.size());
    at += message.size();
    *at = '\n';
    destination.write(std::string_view(buffer.data(), total));
  } else {
    // Too long for the buffer, so the pieces go out separately, and standard error is unlocked
    // between them.
    destination.write(header);
    destination.write(message);
    destination.write("\n");
  }

  const BacktraceMode mode = backtrace_mode();
  if (mode == BacktraceMode::Off) {
    // With a handler set the note is not claimed here; the handler runs for every such report and
    // decides itself.
    if (const check::internal::NoteHandler handler =
            check::g_note_handler.load(std::memory_order_acquire)) {
      handler();
    } else if (check::internal::claim_backtrace_note()) {
      destination.write(check::kBacktraceNote);
    }
  } else {
    destination.write(check::backtrace_text(mode));
  }
}

[[gnu::noinline]] void raise_failure(std::string message, SourceLocation where) {
  // Written before the throw, while the failing frames are still on the stack for the backtrace
  // and before the message is moved away.
  write_failure_report(message, where);
  throw CheckFailure{std::move(message), where};
}

}  // namespace zelvane

namespace check {

namespace internal {

void set_backtrace_note_handler(NoteHandler handler) {
  g_note_handler.store(handler, std::memory_order_release);
}

bool claim_backtrace_note() {
  // The exchange returns the old value, so of several threads claiming at once exactly one sees
  // false and gets the note.
  return !g_note_written.exchange(true, std::memory_order_acq_rel);
}

std::string_view backtrace_note() {
  return kBacktraceNote;
}

std::string crash_backtrace() {
  const BacktraceMode mode = backtrace_mode();
  if (mode == BacktraceMode::Off) return {};
  return backtrace_text(mode);
}

void reset_failure_state_for_testing(std::optional<BacktraceMode> mode) {
  // Waits for a report in progress, so its mode and note do not change halfway.
  std::lock_guard<std::mutex> guard(report_lock());
  g_note_written.store(false, std::memory_order_release);
  g_mode.store(mode ? static_cast<int>(*mode) : kModeUnknown, std::memory_order_release);
}

}  // namespace internal
}  // namespace check
