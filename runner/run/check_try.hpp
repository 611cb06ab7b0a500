// One try of a check: running its body once on the calling thread with the
// output captured, and turning what the try left into the check's result.
// The two halves are apart so that a check in a child process runs the
// first in the child and the program that started it the second.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "check/capture.hpp"
#include "check/public_names.hpp"
#include "runner/model/outcome.hpp"
#include "runner/options/run_options.hpp"
#include "runner/run/channel.hpp"
#include "runner/run/classify.hpp"

namespace runner {

// CheckJob: everything a check's thread needs, owned by the thread itself so
// that a check still running after the runner stopped touches nothing of the
// runner's.
struct CheckJob {
  CheckId id = 0;
  const check::CheckDescriptor* reported = nullptr;  // only copied into the result
  check::CheckDescriptor descriptor;                 // the thread's own copy
  check::BenchFunction bench_once = nullptr;
  bool measure = false;  // a benchmark in benchmark mode
  bool no_capture = false;
  std::optional<TimeLimitOptions> time_limits;
  Isolation isolation = Isolation::Thread;
  std::optional<std::uint64_t> timeout_seconds;
  std::uint32_t retries = 0;
  std::shared_ptr<ResultChannel> channel;
};

// TryRecord: what one run of the body left: how it ended, when it began and
// how long it took, a measured benchmark's timings, where an expectation
// failed, and the stop the body noted (check::note_stop). `start` is an
// instant of the process that ran the body; it does not cross to another
// process.
struct TryRecord {
  FailurePayload payload;
  Duration elapsed{};
  BenchSamples samples;
  std::optional<FailurePlace> place = std::nullopt;
  std::string stop = {};
  std::optional<TimePoint> start;
};

// attempt runs the body once on the calling thread, its output captured into
// `buffer` unless capture is off. A CheckFailure's report has already been
// written where the thread's output goes; any other exception gets a line
// there, so that its text is not lost.
TryRecord attempt(const CheckJob& job, const check::CaptureTarget& buffer);

// finish_try: the result of a try from its record and the output it wrote.
CompletedCheck finish_try(const CheckJob& job, TryRecord record, std::string captured);

// run_try: attempt and finish_try on the calling thread. A failure of the
// runner's own code around the body (never the body's) gives a failed result.
CompletedCheck run_try(const CheckJob& job, const check::CaptureTarget& buffer);

}  // namespace runner
