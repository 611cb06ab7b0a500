/*
 * Runs a check's body once on the calling thread and turns what it left into a CompletedCheck.
 * attempt sets up the thread, has call_body translate the way the body ended into a payload, and
 * gathers payload, timing and stop text in a TryRecord. finish_try then works from that record and
 * the captured text alone, never from the thread's state. run_try chains the two and turns
 * anything thrown around them into a failed result.
 */
#include "runner/run/check_try.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>
#include <utility>

#include "check/public_names.hpp"
#include "platform/system.hpp"

namespace runner {

namespace {

// current_exception_type: the demangled type name of the exception being
// handled (call inside a catch block).
std::string current_exception_type() {
  // Null when no C++ exception is being handled, so the type has no name to give.
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) return "unknown";
  int status = 0;
  char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  // A name that cannot be demangled is reported in its mangled form.
  std::string name = status == 0 && demangled != nullptr ? demangled : type->name();
  // The demangler allocates its result with malloc, so it is freed here, after `name` has copied
  // it; freeing null does nothing.
  std::free(demangled);
  return name;
}

// call_body runs the check's body and returns its failure payload; a failed
// expectation's place goes to `place`.
FailurePayload call_body(const CheckJob& job, check::Bencher& bencher,
                         std::optional<FailurePlace>& place) {
  try {
    // bench_once wins over `measure` and runs with its own Bencher, leaving the caller's unused.
    if (job.bench_once) {
      check::Bencher once(check::Bencher::Mode::Once);
      job.bench_once(once);
      return {};
    }
    if (job.measure) {
      job.descriptor.bench(bencher);
      return {};
    }
    if (job.descriptor.run == nullptr) return TextPayload{"the check has no run function"};
    if (std::optional<std::string> failure = job.descriptor.run()) {
      return TextPayload{std::move(*failure)};
    }
    return {};
  } catch (const check::CheckFailure& failure) {
    place = FailurePlace{std::string(failure.location.file), failure.location.line,
                         failure.location.column};
    return TextPayload{failure.message};
  } catch (const std::exception& e) {
    std::string type = current_exception_type();
    (void)check::print_err("check ended by an exception of type `" + type + "`: " + e.what() +
                           "\n");
    return OtherPayload{std::move(type)};
  } catch (...) {
    std::string type = current_exception_type();
    (void)check::print_err("check ended by an exception of type `" + type + "`\n");
    return OtherPayload{std::move(type)};
  }
}

}  // namespace

// The order matters: capture is redirected before the clock starts, and the stop is taken after
// the body but before the previous capture target returns.
TryRecord attempt(const CheckJob& job, const check::CaptureTarget& buffer) {
  const check::CurrentCheck current(job.descriptor.name);
  check::CaptureTarget previous;
  if (!job.no_capture) previous = check::set_current_capture(buffer);
  const auto start = platform::monotonic_now();
  check::Bencher bencher(check::Bencher::Mode::Measure);
  TryRecord record;
  (void)check::take_stop();  // a stop noted outside any check is no check's
  record.start = start;
  record.payload = call_body(job, bencher, record.place);
  record.stop = check::take_stop();
  record.elapsed = std::chrono::duration_cast<Duration>(platform::monotonic_now() - start);
  if (!job.no_capture) check::set_current_capture(std::move(previous));
  // Only a benchmark that ended without a failure has its summary read; otherwise samples keep
  // their defaults.
  if (job.measure && std::holds_alternative<std::monostate>(record.payload)) {
    record.samples = bencher.summary();
  }
  return record;
}

CompletedCheck finish_try(const CheckJob& job, TryRecord record, std::string captured) {
  std::optional<Duration> exec_time;
  // The execution time is reported only for an unmeasured check with time limits; record.elapsed
  // goes into the result in every case.
  if (job.time_limits && !job.measure) exec_time = record.elapsed;
  CheckOutcome outcome;
  if (job.measure) {
    // A measured benchmark bypasses classify_outcome: any payload other than monostate fails it.
    outcome = std::holds_alternative<std::monostate>(record.payload)
                  ? CheckOutcome::measured(record.samples)
                  : CheckOutcome::failed();
  } else {
    outcome = classify_outcome(job.descriptor, record.payload, job.time_limits, exec_time);
  }
  std::string failure_text;
  // Moves the text out of the payload, so this must come after classify_outcome has read it.
  if (auto* text = std::get_if<TextPayload>(&record.payload)) failure_text = std::move(text->text);
  if (const auto* other = std::get_if<OtherPayload>(&record.payload)) {
    failure_text = "check ended by an exception of type `" + other->type_name + "`";
  }
  CompletedCheck completed{
      job.id,         job.reported,           std::move(outcome), exec_time, std::move(captured),
      record.elapsed, std::move(failure_text)};
  completed.place = std::move(record.place);
  completed.stop = std::move(record.stop);
  completed.started = record.start;
  return completed;
}

CompletedCheck run_try(const CheckJob& job, const check::CaptureTarget& buffer) {
  try {
    TryRecord record = attempt(job, buffer);
    // The buffer is emptied only after attempt has returned, when the body has written its output.
    return finish_try(job, std::move(record), buffer->take());
  } catch (...) {
    return CompletedCheck{job.id, job.reported, CheckOutcome::failed(), std::nullopt, {}};
  }
}

}  // namespace runner
