#include "runner/run/execute.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "check/capture.hpp"
#include "runner/model/location.hpp"
#include "runner/run/check_try.hpp"
#include "runner/run/classify.hpp"
#include "runner/run/isolate.hpp"
#include "text/ascii.hpp"
#include "zelvane/check/failure.hpp"

namespace runner {

namespace {

// CheckTask: one launched check in a single allocation: its job, its capture
// buffer and the join-rule flag. The check's thread holds its own reference,
// so a check still running after the runner stopped touches nothing of the
// runner's; the runner keeps one to read the flag after the join.
struct CheckTask {
  CheckJob job;
  check::CaptureBuffer buffer;
  std::atomic<bool> failed_after_send{false};
  // thread_reference: the thread's reference, taken over by the thread when
  // it starts. The thread's body then carries only a plain pointer, which a
  // std::function keeps without allocating.
  std::shared_ptr<CheckTask> thread_reference;

  // capture: the buffer as a capture target that shares the task's
  // ownership (no allocation of its own).
  static check::CaptureTarget capture(const std::shared_ptr<CheckTask>& task) {
    return check::CaptureTarget(task, &task->buffer);
  }
};

// run_one_try: one try of the check, the way the job asks: on the calling
// thread, or in a child process of its own.
CompletedCheck run_one_try(const CheckJob& job, const check::CaptureTarget& buffer) {
  if (job.isolation == Isolation::Process) return run_try_in_child(job);
  return run_try(job, buffer);
}

// retried: whether a failed try of the job's check is tried again. A check
// expected to fail is never retried (its failing outcome is that it did not
// fail), nor is a benchmark being measured.
bool retried(const CheckJob& job) {
  return job.retries > 0 && !job.measure &&
         job.descriptor.expected_failure.mode == check::ExpectedFailure::Mode::No;
}

// run_tries: the check's result. A try whose outcome is a failure is followed
// by another, up to the job's number of retries, on the calling thread; each
// try starts with an empty capture. The result is the last try's, with the
// number of tries and the failed tries before it.
CompletedCheck run_tries(const CheckJob& job, const check::CaptureTarget& buffer) {
  CompletedCheck result = run_one_try(job, buffer);
  if (!retried(job)) return result;
  std::vector<FailedTry> failed_tries;
  while (result.outcome.is_failure() && result.tries <= job.retries) {
    const std::uint32_t tries = result.tries;
    failed_tries.push_back(FailedTry{
        std::move(result.outcome), std::move(result.failure_text), std::move(result.captured),
        result.elapsed, std::move(result.place), std::move(result.stop), result.started});
    // What a try left behind without taking it (a failure of the runner's
    // own code) belongs to that try, not to the next.
    if (buffer) (void)buffer->take();
    result = run_one_try(job, buffer);
    result.tries = tries + 1;
  }
  result.failed_tries = std::move(failed_tries);
  return result;
}

// guarded_run: run_tries, whose result is sent and never lost. A failure
// after the send is remembered for the join rule.
void guarded_run(const CheckJob& job, const check::CaptureTarget& buffer,
                 std::atomic<bool>* failed_after_send) {
  CompletedCheck completed = run_tries(job, buffer);
  try {
    job.channel->send(std::move(completed));
  } catch (...) {
    if (failed_after_send != nullptr) failed_after_send->store(true);
  }
}

// Notice: a launched check's long-running deadline.
struct Notice {
  CheckId id;
  const check::CheckDescriptor* descriptor;
  std::chrono::steady_clock::time_point deadline;
};

// finish_result joins the result's thread (when it had one and `joined` is
// false) and applies the join rule.
void finish_result(CompletedCheck& completed, std::optional<RunningCheck>& running, bool joined) {
  bool failed_after_send = false;
  if (running) {
    if (!joined) running->thread.join();
    failed_after_send = running->failed_after_send->load();
  }
  completed.outcome = apply_join_rule(std::move(completed.outcome), failed_after_send);
}

// serial_loop runs `entries` one after the other: the checks with one
// worker, and the benchmarks of benchmark mode (which run on the calling
// thread). `fail_fast`: stop after the first failure (never for benchmarks).
platform::Status<> serial_loop(const RunOptions& options, const std::vector<PreparedEntry>& entries,
                               bool force_ignore, bool fail_fast, ExecuteContext& context,
                               bool& stopped) {
  for (const PreparedEntry& entry : entries) {
    ZL_TRY(context.on_event(event::CheckStart{entry.descriptor}));
    std::optional<RunningCheck> running =
        run_check(entry, force_ignore, options, context.channel, context.spawn);
    // The thread sends its result before it ends, so waiting for its end
    // first wakes the runner once per check instead of twice (once for the
    // result, once for the join); the receive then finds the result there.
    if (running) running->thread.join();
    CompletedCheck completed = context.channel->receive();
    finish_result(completed, running, true);
    const bool stop = fail_fast && completed.outcome.is_failure();
    ZL_TRY(context.on_event(event::CheckResult{std::move(completed)}));
    if (stop) {
      stopped = true;
      return {};
    }
  }
  return {};
}

platform::Status<> parallel_loop(const RunOptions& options,
                                 const std::vector<PreparedEntry>& checks, std::size_t workers,
                                 bool force_ignore, ExecuteContext& context, bool& stopped) {
  std::map<CheckId, std::optional<RunningCheck>> running;
  // The worker slot of each launched check; a finished check's slot is free
  // for the next one. The lowest free slot is taken.
  std::map<CheckId, std::size_t> slot_of;
  std::vector<bool> slot_taken(std::min(workers, checks.size()), false);
  std::deque<Notice> notices;
  std::size_t pending = 0;
  std::size_t next = 0;

  while (pending > 0 || next < checks.size()) {
    while (pending < workers && next < checks.size()) {
      const PreparedEntry& entry = checks[next++];
      const auto deadline = context.now() + context.notice_after;
      ZL_TRY(context.on_event(event::CheckStart{entry.descriptor}));
      const auto free_slot = std::find(slot_taken.begin(), slot_taken.end(), false);
      *free_slot = true;
      slot_of.insert_or_assign(entry.id, static_cast<std::size_t>(free_slot - slot_taken.begin()));
      running.insert_or_assign(
          entry.id, run_check(entry, force_ignore, options, context.channel, context.spawn));
      notices.push_back({entry.id, entry.descriptor, deadline});
      ++pending;
    }

    std::optional<CompletedCheck> received;
    while (!received) {
      if (notices.empty()) {
        received = context.channel->receive();
        break;
      }
      received = context.channel->receive_for(notices.front().deadline - context.now());
      const auto now = context.now();
      while (!notices.empty() && notices.front().deadline <= now) {
        const Notice notice = notices.front();
        notices.pop_front();
        if (running.count(notice.id) != 0) {
          ZL_TRY(context.on_event(event::CheckTimeout{notice.descriptor}));
        }
      }
    }

    CompletedCheck completed = std::move(*received);
    if (auto it = slot_of.find(completed.id); it != slot_of.end()) {
      completed.slot = it->second;
      slot_taken[it->second] = false;
      slot_of.erase(it);
    }
    if (auto it = running.find(completed.id); it != running.end()) {
      finish_result(completed, it->second, false);
      running.erase(it);
    }
    const bool stop = options.fail_fast && completed.outcome.is_failure();
    ZL_TRY(context.on_event(event::CheckResult{std::move(completed)}));
    --pending;
    if (stop) {
      // Checks still running are left alone; their threads are detached
      // when `running` goes away and their sends land in the channel.
      stopped = true;
      return {};
    }
  }
  return {};
}

}  // namespace

std::optional<std::size_t> parse_word(std::string_view text) {
  const text::DecimalResult parsed =
      text::parse_decimal(text, true, std::numeric_limits<std::size_t>::max());
  if (parsed.error) return std::nullopt;
  return static_cast<std::size_t>(parsed.value);
}

std::size_t worker_count(const EnvReader& env) {
  return worker_count_from(env(kThreadsSetting), platform::logical_processors());
}

std::size_t worker_count_from(const platform::EnvValue& setting, unsigned processors) {
  if (setting.present()) {
    const std::optional<std::size_t> count = parse_word(setting.value);
    if (!count || *count == 0) {
      check::raise_failure(std::string(kThreadsSetting) + " is `" + setting.value +
                               "`, should be a positive integer.",
                           runner_location());
    }
    return *count;
  }
  return processors == 0 ? 1 : processors;
}

std::size_t run_worker_count(const RunOptions& options) {
  if (options.thread_count) return static_cast<std::size_t>(*options.thread_count);
  return worker_count();
}

std::size_t check_stack_size() {
  static const std::size_t size = [] {
    const platform::EnvValue setting = process_env()(kMinStackSetting);
    if (setting.present()) {
      if (std::optional<std::size_t> bytes = parse_word(setting.value)) return *bytes;
    }
    return kDefaultStackSize;
  }();
  return size;
}

std::optional<RunningCheck> run_check(const PreparedEntry& entry, bool force_ignore,
                                      const RunOptions& options,
                                      const std::shared_ptr<ResultChannel>& channel,
                                      ThreadSpawner spawn) {
  const check::CheckDescriptor& descriptor = *entry.descriptor;
  if (force_ignore || descriptor.ignore) {
    channel->send(
        CompletedCheck{entry.id, entry.descriptor, CheckOutcome::ignored(), std::nullopt, {}});
    return std::nullopt;
  }

  auto task = std::make_shared<CheckTask>();
  CheckJob& job = task->job;
  job.id = entry.id;
  job.reported = entry.descriptor;
  job.descriptor = descriptor;
  job.bench_once = entry.bench_once;
  job.measure = descriptor.is_benchmark();
  job.no_capture = options.no_capture;
  job.time_limits = options.time_limits;
  job.isolation = options.isolation;
  job.timeout_seconds = options.check_timeout_seconds;
  job.retries = options.retries;
  job.channel = channel;

  if (job.measure) {
    guarded_run(job, CheckTask::capture(task), nullptr);
    return std::nullopt;
  }

  task->thread_reference = task;
  CheckTask* const started = task.get();
  auto body = [started] {
    const std::shared_ptr<CheckTask> own = std::move(started->thread_reference);
    // The name's text is the descriptor's, which outlives the check's thread
    // like the rest of the descriptor the thread reads.
    check::set_lasting_thread_name(own->job.descriptor.name);
    guarded_run(own->job, CheckTask::capture(own), &own->failed_after_send);
  };
  // A check in a child process gets the stack it asks for there; the thread
  // here only waits for the child.
  const std::optional<std::size_t> stack = job.isolation == Isolation::Process
                                               ? std::nullopt
                                               : std::optional<std::size_t>(check_stack_size());
  platform::Result<platform::NativeThread> thread = spawn(body, stack);
  if (thread) {
    // The flag is shared through the task: no allocation of its own.
    std::shared_ptr<std::atomic<bool>> failed_after_send(task, &task->failed_after_send);
    return RunningCheck{std::move(thread.value()), std::move(failed_after_send)};
  }
  task->thread_reference.reset();
  if (thread.error().kind() == platform::ErrorKind::WouldBlock) {
    guarded_run(job, CheckTask::capture(task), nullptr);
    return std::nullopt;
  }
  check::raise_failure("failed to spawn thread to run test: " + thread.error().display(),
                       runner_location());
}

platform::Status<> execute_run(const RunOptions& options,
                               std::span<const check::CheckDescriptor> registry,
                               ExecuteContext& context) {
  platform::Result<PreparedRun> prepared =
      prepare_run(options, registry, context.selected, context.on_event, context.system_clock);
  if (!prepared) return platform::err(std::move(prepared).error());

  const std::size_t workers = context.workers ? *context.workers : run_worker_count(options);
  context.channel = std::make_shared<ResultChannel>();
  const bool force_ignore = !options.run_checks;

  bool stopped = false;
  if (workers <= 1) {
    ZL_TRY(
        serial_loop(options, prepared->checks, force_ignore, options.fail_fast, context, stopped));
  } else {
    ZL_TRY(parallel_loop(options, prepared->checks, workers, force_ignore, context, stopped));
  }
  if (stopped || !options.run_benchmarks) return {};
  return serial_loop(options, prepared->benchmarks, false, false, context, stopped);
}

}  // namespace runner
