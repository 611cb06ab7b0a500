// CommandShield keeps a run's output from being read as GitHub Actions'
// workflow commands: a check that prints "::error::..." (or any other
// command) must not make an annotation, set an output or change the job's
// environment. It writes "::stop-commands::TOKEN" (TOKEN 32 hex digits from
// the system's random source, so that no check can know it) before the run
// writes anything, and "::TOKEN::" after the run's last output, then the
// run's own annotations. All of it goes to standard error: standard output
// stays byte for byte what it is outside GitHub.
//
// The order across the two streams. GitHub's runner reads a step's standard
// output and standard error through two pipes, one reading thread each, and
// hands the lines on in batches: whatever both threads have taken since the
// last batch, all of the standard-error lines first. Within one stream the
// order is kept; across the two it is only kept for lines that reached the
// runner's batch before the other stream's lines were written. So at each
// switch from one stream to the other the shield lets the reader of the
// stream just written catch up (settle_stream):
//  - after the stop line on standard error, before the run's first output
//    on standard output, so that the stop is handled before any check's
//    output (with capture off, a check's output on standard output comes at
//    once, and with capture on, it stands in the report);
//  - after the run's last output on standard output (the report's last part
//    is where the captured output of the failed checks stands; the C and C++
//    streams are flushed first), before the resume line on standard error:
//    otherwise both could be in one batch, the resume handled first, and the
//    captured lines after it read as commands.
// The annotations follow the resume line on standard error, the same
// stream, so they are read after it. When both streams are one (`2>&1`),
// or one of them is not a pipe (a file, a terminal, the null device: a
// stream GitHub does not read), the order is already the order of the
// writes and nothing waits.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/stdio.hpp"
#include "zelvane/platform/result.hpp"

namespace runner {

// How long settle_stream waits: for the reader to take every byte (where
// the system tells), and then for it to hand on the lines it took.
inline constexpr std::chrono::milliseconds kSettleLimit{1000};
inline constexpr std::chrono::milliseconds kSettlePause{200};

// shield_token: 32 lower-case hex digits from the system's random source.
platform::Result<std::string> shield_token();

// settle_stream: called after writing to `written` and before writing to the
// other standard stream lines that a reader of both must handle after what
// `written` got. Returns at once when both streams are one or either is not
// a pipe; otherwise waits until the reader has taken everything written to
// `written` (where the system tells, at most kSettleLimit), then kSettlePause.
void settle_stream(platform::StdStream written);

// ShieldIo: where the shield writes and how it waits.
struct ShieldIo {
  std::function<platform::Status<>(std::string_view)> err;
  std::function<void(platform::StdStream)> settle = &settle_stream;
  // flush: hands what the C and C++ streams still buffer to the system.
  std::function<void()> flush;
};

class CommandShield {
 public:
  CommandShield(ShieldIo io, std::string token) : io_(std::move(io)), token_(std::move(token)) {}
  // The destructor ends a shield that began and was not ended, so that the
  // commands of later steps are not left stopped on any way out of a run.
  ~CommandShield() { (void)end({}); }
  CommandShield(const CommandShield&) = delete;
  CommandShield& operator=(const CommandShield&) = delete;

  // begin writes the stop line on standard error and lets its reader catch
  // up.
  platform::Status<> begin();

  // end, once after begin: flushes the standard streams, lets standard
  // output's reader catch up, and writes the resume line and `annotations`
  // (whole lines) on standard error.
  platform::Status<> end(std::string_view annotations);

  const std::string& token() const { return token_; }

 private:
  ShieldIo io_;
  std::string token_;
  bool begun_ = false;
  bool ended_ = false;
};

}  // namespace runner
