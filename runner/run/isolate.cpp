#include "runner/run/isolate.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "check/capture.hpp"
#include "check/internal/failure_state.hpp"
#include "check/std_streams.hpp"
#include "platform/check_child.hpp"
#include "platform/stdio.hpp"
#include "platform/system.hpp"
#include "platform/thread.hpp"
#include "runner/run/child_protocol.hpp"
#include "runner/run/execute.hpp"
#include "runner/run/hooks.hpp"

namespace runner {

namespace {

namespace proto = child_protocol;

// The instruction's flags: capture on or off, and how a benchmark runs.
constexpr char kCaptureFlag = 'c';
constexpr char kNoCaptureFlag = 'n';
constexpr char kMeasureFlag = 'm';
constexpr char kBenchOnceFlag = 'o';

constexpr int kChildFailureStatus = 101;
constexpr std::size_t kReadPiece = 64 * 1024;
// kOutputPiece: the largest output frame; longer writes go in several.
constexpr std::size_t kOutputPiece = std::size_t{1} << 30;

void end_line(std::string& text) {
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
}

std::string hex_code(std::uint32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(code));
  return buffer;
}

// looks_like_exception: an exit code that is a Windows error status with a
// common exception's name (a crash whose filter could not report it).
bool looks_like_exception(std::uint32_t code) {
  return (code & 0xC0000000u) == 0xC0000000u && !platform::exception_name(code).empty();
}

// ---- the program's side --------------------------------------------------

// ChildRun: what the program gathered from one child.
struct ChildRun {
  std::string captured;
  std::optional<TryRecord> record;
  std::optional<std::uint32_t> crash_code;
  std::string backtrace;
};

void take_frame(proto::Frame frame, ChildRun& run, bool no_capture) {
  switch (frame.tag) {
    case proto::Tag::Output:
      run.captured += frame.payload;
      break;
    case proto::Tag::Note:
      // The note is written once per run, by whichever check needs it first,
      // where that check's report goes.
      if (check::internal::claim_backtrace_note()) {
        if (no_capture) {
          std::lock_guard<std::recursive_mutex> guard(platform::stderr_lock());
          (void)platform::write_stderr(check::internal::backtrace_note());
        } else {
          run.captured += check::internal::backtrace_note();
        }
      }
      break;
    case proto::Tag::Record:
      run.record = proto::decode_record(frame.payload);
      break;
    case proto::Tag::Crash:
      run.crash_code = proto::decode_code(frame.payload);
      break;
    case proto::Tag::Backtrace:
      run.backtrace += frame.payload;
      break;
  }
}

std::string instruction_suffix(const CheckJob& job) {
  std::string flags(1, job.no_capture ? kNoCaptureFlag : kCaptureFlag);
  if (job.measure) flags.push_back(kMeasureFlag);
  if (job.bench_once != nullptr) flags.push_back(kBenchOnceFlag);
  return flags + ":" + std::string(job.descriptor.name);
}

CompletedCheck failed_result(const CheckJob& job, std::string captured, std::string why,
                             Duration elapsed) {
  std::optional<Duration> exec_time;
  if (job.time_limits && !job.measure) exec_time = elapsed;
  end_line(captured);
  captured += why;
  why.pop_back();  // the line feed
  return CompletedCheck{job.id,        job.reported,        CheckOutcome::failed(),
                        exec_time,     std::move(captured), elapsed,
                        std::move(why)};
}

// ---- the child's side ----------------------------------------------------

platform::ChildChannel g_channel;
std::mutex* g_channel_lock = new std::mutex;  // never destroyed: a crash may come late

void send(proto::Tag tag, std::string_view payload) {
  std::lock_guard<std::mutex> guard(*g_channel_lock);
  (void)g_channel.write(proto::frame(tag, payload));
}

void forward_output(void* /*context*/, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, kOutputPiece);
    send(proto::Tag::Output, piece);
    bytes.remove_prefix(piece.size());
  }
}

void send_note() {
  send(proto::Tag::Note, {});
}

// on_crash runs on the crashing thread. The channel's lock may be held by
// the thread that crashed; the frames then go out without it, as nothing
// else of this process will write any more.
void on_crash(std::uint32_t code) {
  const bool locked = g_channel_lock->try_lock();
  (void)g_channel.write(proto::frame(proto::Tag::Crash, proto::encode_code(code)));
  const std::string backtrace = check::internal::crash_backtrace();
  if (!backtrace.empty()) (void)g_channel.write(proto::frame(proto::Tag::Backtrace, backtrace));
  if (locked) g_channel_lock->unlock();
}

[[noreturn]] void child_exit(int status) {
  check::flush_standard_streams();
  std::_Exit(status);
}

[[noreturn]] void child_error(const std::string& message) {
  (void)platform::write_stderr("error: " + message + "\n");
  child_exit(kChildFailureStatus);
}

// ChildCheck: the check the child runs and where its output goes.
struct ChildCheck {
  CheckJob job;
  check::CaptureTarget buffer = std::make_shared<check::CaptureBuffer>();
};

void run_and_send(const ChildCheck& child) {
  const TryRecord record = attempt(child.job, child.buffer);
  send(proto::Tag::Record, proto::encode_record(record));
}

}  // namespace

std::string child_end_line(const platform::ChildEnd& end, std::optional<std::uint32_t> crash_code) {
  std::optional<std::uint32_t> exception = crash_code;
  if (end.kind == platform::ChildEnd::Kind::Signaled) {
    const std::string name = platform::signal_name(static_cast<int>(end.code));
    std::string line = "the check's process ended by signal " + std::to_string(end.code);
    if (!name.empty()) line += " (" + name + ")";
    return line + "\n";
  }
  // A crash on POSIX ends by its signal; a code reported with an exit is a
  // Windows exception.
  if (!exception && looks_like_exception(end.code)) exception = end.code;
  if (exception && end.code == *exception) {
    const std::string_view name = platform::exception_name(*exception);
    std::string line = "the check's process ended with exception " + hex_code(*exception);
    if (!name.empty()) line += " (" + std::string(name) + ")";
    return line + "\n";
  }
  return "the check's process exited with status " + std::to_string(end.code) +
         " before the check finished\n";
}

std::string timeout_line(std::uint64_t seconds) {
  return check::stop_line("check", seconds, "CHECK_TIMEOUT");
}

namespace {

// run_child_try: run_try_in_child but for the time the try began.
CompletedCheck run_child_try(const CheckJob& job, const TimePoint start) {
  static const platform::Result<std::string> self = platform::self_executable();
  auto elapsed = [&] {
    return std::chrono::duration_cast<Duration>(platform::monotonic_now() - start);
  };
  if (!self) {
    return failed_result(
        job, {}, "the check's process could not be started: " + self.error().display() + "\n",
        elapsed());
  }
  platform::ChildSpec spec;
  spec.program = self.value();
  spec.channel_variable = std::string(kChildChannelVariable);
  spec.channel_suffix = instruction_suffix(job);
  if (job.timeout_seconds) {
    spec.time_limit = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::seconds(*job.timeout_seconds));
  }
  auto started = platform::ChildProcess::start(spec);
  if (!started) {
    return failed_result(
        job, {}, "the check's process could not be started: " + started.error().display() + "\n",
        elapsed());
  }
  platform::ChildProcess& child = *started.value();

  ChildRun run;
  proto::FrameReader reader;
  std::unique_ptr<char[]> piece(new char[kReadPiece]);
  std::optional<platform::IoError> read_error;
  while (true) {
    platform::Result<std::size_t> got = child.read(piece.get(), kReadPiece);
    if (!got) {
      read_error = std::move(got).error();
      break;
    }
    if (got.value() == 0) break;
    reader.feed(std::string_view(piece.get(), got.value()));
    while (std::optional<proto::Frame> frame = reader.next()) {
      take_frame(std::move(*frame), run, job.no_capture);
    }
  }
  platform::Result<platform::ChildEnd> end = child.wait();
  const Duration took = elapsed();

  if (child.timed_out()) {
    std::optional<Duration> exec_time;
    if (job.time_limits && !job.measure) exec_time = took;
    std::string line = timeout_line(*job.timeout_seconds);
    end_line(run.captured);
    run.captured += line;
    line.pop_back();
    CompletedCheck stopped{job.id,
                           job.reported,
                           CheckOutcome::time_limit_exceeded(),
                           exec_time,
                           std::move(run.captured),
                           took,
                           line};
    stopped.stop = std::move(line);
    return stopped;
  }
  if (run.record) return finish_try(job, std::move(*run.record), std::move(run.captured));
  if (read_error) {
    return failed_result(job, std::move(run.captured),
                         "the check's process could not be read: " + read_error->display() + "\n",
                         took);
  }
  if (!end) {
    return failed_result(
        job, std::move(run.captured),
        "the check's process could not be waited for: " + end.error().display() + "\n", took);
  }
  CompletedCheck failed = failed_result(job, std::move(run.captured),
                                        child_end_line(end.value(), run.crash_code), took);
  failed.captured += run.backtrace;
  return failed;
}

}  // namespace

CompletedCheck run_try_in_child(const CheckJob& job) {
  const TimePoint start = platform::monotonic_now();
  CompletedCheck completed = run_child_try(job, start);
  // The body's own time, measured in the child, ended at the latest when
  // the child did: it is placed to end there, and never before the start.
  const Duration took = completed.elapsed.value_or(Duration::zero());
  const TimePoint end = platform::monotonic_now();
  completed.started = std::max(start, end - took);
  return completed;
}

std::optional<std::string> child_instruction() {
  platform::EnvValue value = platform::get_env(kChildChannelVariable);
  if (!value.present()) return std::nullopt;
  return std::move(value.value);
}

void run_check_child(std::span<const check::CheckDescriptor> registry,
                     const std::string& instruction) {
  platform::remove_env(kChildChannelVariable);
  auto adopted = platform::adopt_child_channel(instruction);
  if (!adopted) child_error(adopted.error());
  g_channel = adopted.value().channel;
  const std::string& suffix = adopted.value().suffix;
  const std::size_t colon = suffix.find(':');
  if (colon == std::string::npos) child_error("the check to run is not named");
  const std::string_view flags = std::string_view(suffix).substr(0, colon);
  const std::string_view name = std::string_view(suffix).substr(colon + 1);
  const check::CheckDescriptor* found = nullptr;
  for (const check::CheckDescriptor& descriptor : registry) {
    if (descriptor.name == name) found = &descriptor;
  }
  if (found == nullptr) child_error("no check is named `" + std::string(name) + "`");

  platform::prepare_check_child(&on_crash);
  // What the check writes with the C library's own calls goes out at once,
  // so that a crash cannot lose it in a buffer.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  check::internal::set_backtrace_note_handler(&send_note);

  static ChildCheck child;
  CheckJob& job = child.job;
  job.reported = found;
  job.descriptor = *found;
  job.no_capture = flags.find(kNoCaptureFlag) != std::string_view::npos;
  job.measure = flags.find(kMeasureFlag) != std::string_view::npos;
  if (flags.find(kBenchOnceFlag) != std::string_view::npos) {
    // A benchmark that runs as an ordinary check: its body, run once.
    job.bench_once = found->bench;
    job.descriptor.bench = nullptr;
    job.descriptor.run = nullptr;
  }
  if (!job.no_capture) {
    install_capture_inheritance();
    check::install_stream_capture();
    child.buffer->forward_to(&forward_output, nullptr);
  }

  // A benchmark in benchmark mode runs on the program's thread, every other
  // check on a thread named after it, as in the program itself.
  if (job.measure) {
    run_and_send(child);
    child_exit(0);
  }
  auto body = [] {
    platform::prepare_crash_thread();
    check::set_lasting_thread_name(child.job.descriptor.name);
    run_and_send(child);
  };
  platform::Result<platform::NativeThread> thread =
      platform::spawn_thread(body, check_stack_size());
  if (thread) {
    thread.value().join();
  } else if (thread.error().kind() == platform::ErrorKind::WouldBlock) {
    run_and_send(child);
  } else {
    child_error("failed to spawn thread to run test: " + thread.error().display());
  }
  child_exit(0);
}

}  // namespace runner
