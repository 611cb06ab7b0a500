// Running the selected checks: each check that is not ignored runs on a new
// thread named after it, with its output captured, at most the worker count
// at a time. Finished checks send their results over one channel to the
// runner's thread, which hands every step of the run to an event sink (the
// event handler in a real run), issues one long-running notice for a check
// still running after the notice delay, and stops at the first failure when
// fail-fast is on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/system.hpp"
#include "platform/thread.hpp"
#include "runner/model/environment.hpp"
#include "runner/model/outcome.hpp"
#include "runner/options/run_options.hpp"
#include "runner/options/settings.hpp"
#include "runner/run/channel.hpp"
#include "runner/run/select.hpp"
#include "zelvane/check/descriptor.hpp"
#include "zelvane/platform/result.hpp"

namespace runner {

// kDefaultStackSize: the stack of a check thread without the minimum-stack
// setting.
inline constexpr std::size_t kDefaultStackSize = std::size_t{2} * 1024 * 1024;

// parse_word: decimal digits with an optional leading "+" that fit the
// machine word; anything else (empty, a sign "-", spaces, overflow) is nullopt.
std::optional<std::size_t> parse_word(std::string_view text);

// worker_count: the number of checks that may run at once when no thread
// count was given: the thread-count setting when present, else the number of
// logical processors (1 when the system reports 0). A setting that is not a
// positive number raises the failure report "CHECK_THREADS is `VALUE`,
// should be a positive integer." on the calling thread.
std::size_t worker_count(const EnvReader& env = process_env());

// worker_count_from: worker_count for a given setting and processor count.
std::size_t worker_count_from(const platform::EnvValue& setting, unsigned processors);

// run_worker_count: `thread_count` when given, else worker_count().
std::size_t run_worker_count(const RunOptions& options);

// check_stack_size: the stack size of check threads: the minimum-stack
// setting when it holds a byte count, else 2 MiB. Read once per process, from
// the process's environment.
std::size_t check_stack_size();

// ThreadSpawner starts a check's thread; platform::spawn_thread in a real run.
using ThreadSpawner = platform::Result<platform::NativeThread> (*)(std::function<void()>,
                                                                   std::optional<std::size_t>);

// ExecuteContext: what a run needs beside the options and the registry.
struct ExecuteContext {
  // on_event receives every event of the run on the runner's thread, in
  // order; its first error ends the run.
  EventSink on_event;
  // workers: the worker count; absent means run_worker_count(options).
  std::optional<std::size_t> workers;
  // notice_after: how long after its launch a check gets the long-running
  // notice; now: the monotonic clock of the deadlines. Tests shorten the
  // delay; a real run keeps 60 seconds.
  Duration notice_after = std::chrono::seconds(60);
  std::function<std::chrono::steady_clock::time_point()> now = &platform::monotonic_now;
  // system_clock: the wall clock of the shuffle seed.
  SystemClock system_clock = &platform::system_time_nanos;
  // spawn: how check threads are started; tests make it refuse.
  ThreadSpawner spawn = &platform::spawn_thread;

  // Filled by execute_run. `selected` owns the descriptors that the events
  // point to; it must outlive the report's use of them. `channel` is the
  // result channel, which checks still running after a fail-fast stop keep
  // sending to.
  std::vector<check::CheckDescriptor> selected;
  std::shared_ptr<ResultChannel> channel;
};

// execute_run prepares the run list, launches the checks and hands every
// event to context.on_event. Returns the first error of the sink.
platform::Status<> execute_run(const RunOptions& options,
                               std::span<const check::CheckDescriptor> registry,
                               ExecuteContext& context);

// RunningCheck: the thread of a launched check.
struct RunningCheck {
  platform::NativeThread thread;
  // Set when the thread failed after it had sent its result.
  std::shared_ptr<std::atomic<bool>> failed_after_send;
};

// run_check launches one prepared entry. An ignored entry (or any entry when
// `force_ignore` is set) sends an Ignored result at once and starts no
// thread; a benchmark in benchmark mode runs on the calling thread; every
// other check runs on a new thread named after it, whose handle is returned.
// When the system refuses the thread at its thread limit the check runs on
// the calling thread instead; any other failure to start the thread raises
// "failed to spawn thread to run test: " and the error on the calling thread.
std::optional<RunningCheck> run_check(const PreparedEntry& entry, bool force_ignore,
                                      const RunOptions& options,
                                      const std::shared_ptr<ResultChannel>& channel,
                                      ThreadSpawner spawn = &platform::spawn_thread);

}  // namespace runner
