/*
 * Drives execute_run, run_check and the worker-count helpers with scripted check bodies and
 * compares what happened with exact expectations. The fixture puts a fresh Probe behind a global
 * pointer, and its run() installs a sink that turns events into short text lines on the test's own
 * thread. Bodies running on check threads write to the Probe and stop at its gates, while a hook
 * called after each recorded event can open those gates, so most orderings are forced rather than
 * timed. Behaviours, options and the hook must be set before run(). A test whose run ends with a
 * check still going must take that check's result from the channel before the Probe goes away.
 */
#include "runner/run/execute.hpp"
#include "platform/system.hpp"
#include "runner/model/location.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "check/capture.hpp"
#include "check/public_names.hpp"

namespace runner {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// Long enough never to be reached by a working run; a broken one fails
// instead of hanging.
constexpr auto kPatience = 30s;

// Gate: a flag a check body or the test waits for.
class Gate {
 public:
  // Opening is permanent, as nothing resets the flag: a wait that begins after this call returns
  // at once, so it does not matter which side arrives first.
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Returns false when kPatience runs out with the gate still shut. The predicate covers both a
  // gate opened before the wait began and a spurious wake-up.
  bool wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kPatience, [this] { return open_; });
  }
  // Looks without waiting, for asserting that something has not happened yet.
  bool is_open() {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_, like every read of it above.
  bool open_ = false;
};

// Sizes the Probe arrays and the two tables below, so registry() can be asked for at most this
// many checks.
constexpr int kChecks = 5;

// Probe: what the check bodies of a test do and what they saw.
struct Probe {
  // An empty function means the check passes. Otherwise nullopt is a pass and a text is a failure.
  // Check threads read these without a lock, so they are filled in before the run starts.
  std::array<std::function<std::optional<std::string>()>, kChecks> behaviour;
  // entered[N] is opened by the body of check N; release[N] is opened by a test, and holds a check
  // back only when its behaviour waits for it.
  std::array<Gate, kChecks> entered;
  std::array<Gate, kChecks> release;
  // Counts tries, not checks: a retried check runs its body again and adds one each time.
  std::array<std::atomic<int>, kChecks> calls{};
  std::atomic<int> running{0};
  // The highest value `running` has reached, which shows how many bodies truly overlapped.
  std::atomic<int> max_running{0};
  std::mutex mutex;
  // Written under `mutex` at the start of a body and overwritten by a later try. Tests read these
  // two arrays after the run has returned.
  std::array<std::string, kChecks> thread_names;
  std::array<std::thread::id, kChecks> thread_ids;
};

// The bodies take no arguments, so this is how they find their Probe. It must be non-null and stay
// valid for as long as a body may be running.
Probe* g_probe = nullptr;

// The shared body of check N. It notes its thread, updates the counters and opens its gate before
// it runs the scripted behaviour, so whoever passes entered[N] knows that check N is already
// counted.
template <int N>
std::optional<std::string> probe_body() {
  Probe& p = *g_probe;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.thread_names[N] = check::thread_display_name();
    p.thread_ids[N] = std::this_thread::get_id();
  }
  ++p.calls[N];
  const int now_running = ++p.running;
  int seen = p.max_running.load();
  // Raises the maximum without losing a larger value from another thread. With seen 1 and
  // now_running 2, if another thread has stored 3 meanwhile, the exchange fails and reloads seen
  // as 3; 2 > 3 is false and the loop ends with 3 kept.
  while (now_running > seen && !p.max_running.compare_exchange_weak(seen, now_running)) {
  }
  p.entered[N].open();
  // The decrement sits in a destructor so that a behaviour that throws also leaves the count. It
  // happens before the body hands control back, hence before the check's result can be sent.
  struct Leave {
    Probe& p;
    ~Leave() { --p.running; }
  } leave{p};
  if (p.behaviour[N]) return p.behaviour[N]();
  return std::nullopt;
}

// The index ties everything together: entry N uses slot N of the Probe arrays and the name at N in
// kNames.
const check::RunFunction kBodies[kChecks] = {probe_body<0>, probe_body<1>, probe_body<2>,
                                             probe_body<3>, probe_body<4>};
const char* const kNames[kChecks] = {"check_zero", "check_one", "check_two", "check_three",
                                     "check_four"};

// There is no default label, so a compiler that checks switches over enums can point out a kind
// that was added without a word here. The last return serves only values outside the listed kinds.
std::string kind_word(CheckOutcome::Kind kind) {
  switch (kind) {
    case CheckOutcome::Kind::Passed:
      return "ok";
    case CheckOutcome::Kind::Failed:
      return "failed";
    case CheckOutcome::Kind::FailedWithMessage:
      return "failed_with";
    case CheckOutcome::Kind::Ignored:
      return "ignored";
    case CheckOutcome::Kind::Measured:
      return "measured";
    case CheckOutcome::Kind::TimeLimitExceeded:
      return "time_limit";
  }
  return "?";
}

// Options, context and the recorded lists live as long as one test, so a test that calls run()
// more than once clears the lists it is going to compare.
class Execute : public ::testing::Test {
 protected:
  void SetUp() override {
    probe = std::make_unique<Probe>();
    g_probe = probe.get();
    check::set_capture_inheritance(true);
  }
  // The pointer is cleared before the Probe itself is destroyed with the fixture. A body still
  // running now would dereference null, which is why tests that stop a run early receive the
  // outstanding result first.
  void TearDown() override { g_probe = nullptr; }

  // The kind is set to Integration so that the tests with time limits can steer these checks
  // through the `integration` limit. `count` must lie between 0 and kChecks.
  std::vector<check::CheckDescriptor> registry(int count) {
    std::vector<check::CheckDescriptor> r(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      r[i].name = kNames[i];
      r[i].run = kBodies[i];
      r[i].kind = check::CheckKind::Integration;
    }
    return r;
  }

  // run executes `checks` with `workers`, recording every event; `on_event`
  // sees each event after it was recorded.
  platform::Status<> run(const std::vector<check::CheckDescriptor>& checks, std::size_t workers,
                         Duration notice_after = 60s) {
    context.workers = workers;
    context.notice_after = notice_after;
    // Reports success for every event, so a run through this helper is not ended by its sink. The
    // test of a failing sink installs its own and calls execute_run directly.
    context.on_event = [this](RunEvent e) -> platform::Status<> {
      record(e);
      if (on_event) on_event(e);
      return {};
    };
    return execute_run(options, checks, context);
  }

  // Events of other kinds leave no line, so the lists compared in the tests hold starts, notices
  // and results only, for example "result check_one failed".
  void record(const RunEvent& e) {
    if (auto* s = std::get_if<event::CheckStart>(&e)) {
      events.push_back("start " + std::string(s->descriptor->name));
    } else if (auto* t = std::get_if<event::CheckTimeout>(&e)) {
      events.push_back("timeout " + std::string(t->descriptor->name));
    } else if (auto* r = std::get_if<event::CheckResult>(&e)) {
      events.push_back("result " + std::string(r->completed.descriptor->name) + " " +
                       kind_word(r->completed.outcome.kind));
      // The copy still points to a descriptor owned by context.selected, so results should be read
      // before another run on the same context fills that vector again.
      results.push_back(r->completed);
    }
  }

  std::unique_ptr<Probe> probe;
  RunOptions options;
  ExecuteContext context;
  // Runs on the runner's thread, inside the sink. While it runs, the loop neither launches a check
  // nor takes the next result.
  std::function<void(const RunEvent&)> on_event;
  std::vector<std::string> events;
  std::vector<CompletedCheck> results;
};

TEST_F(Execute, OneWorkerRunsChecksOneAfterAnotherOnThreadsNamedAfterThem) {
  const auto checks = registry(3);
  ASSERT_TRUE(run(checks, 1).ok());
  EXPECT_THAT(events, ElementsAre("start check_zero", "result check_zero ok", "start check_one",
                                  "result check_one ok", "start check_two", "result check_two ok"));
  EXPECT_EQ(probe->max_running.load(), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(probe->thread_names[i], kNames[i]);
    // Compared only with the test's own thread and not with one another, because a thread id may
    // be used again once its thread has ended.
    EXPECT_NE(probe->thread_ids[i], std::this_thread::get_id()) << "each check has its own thread";
  }
}

// Checks both that two bodies overlap and that results follow completion: check_zero is launched
// first yet reported last.
TEST_F(Execute, TwoWorkersStartTwoAndReportInCompletionOrder) {
  // zero waits until the test releases it; one finishes as soon as zero runs,
  // so both run at once; two is released by the result of one and zero by
  // the result of two.
  probe->behaviour[0] = [] {
    g_probe->release[0].wait();
    return std::nullopt;
  };
  probe->behaviour[1] = [] {
    g_probe->entered[0].wait();
    return std::nullopt;
  };
  on_event = [this](const RunEvent& e) {
    if (auto* r = std::get_if<event::CheckResult>(&e)) {
      if (r->completed.descriptor->name == "check_one") {
        // Launches happen on the thread that runs this hook, so check_two cannot have started
        // before the hook returns unless it was launched too early.
        EXPECT_FALSE(probe->entered[2].is_open()) << "the third check waits for a free worker";
      }
      if (r->completed.descriptor->name == "check_two") probe->release[0].open();
    }
  };
  const auto checks = registry(3);
  ASSERT_TRUE(run(checks, 2).ok());
  EXPECT_THAT(events,
              ElementsAre("start check_zero", "start check_one", "result check_one ok",
                          "start check_two", "result check_two ok", "result check_zero ok"));
  EXPECT_EQ(probe->max_running.load(), 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(probe->thread_names[i], kNames[i]);
}

TEST_F(Execute, MoreWorkersThanChecksStartsAllAtOnce) {
  // Each check finishes only once all three are running.
  for (int i = 0; i < 3; ++i) {
    // If fewer than three checks could run at once, some gate would stay shut, the wait would time
    // out and the returned text would turn the check into a failure.
    probe->behaviour[i] = [] {
      for (int j = 0; j < 3; ++j) {
        if (!g_probe->entered[j].wait()) return std::optional<std::string>("not all running");
      }
      return std::optional<std::string>();
    };
  }
  const auto checks = registry(3);
  ASSERT_TRUE(run(checks, 8).ok());
  ASSERT_EQ(events.size(), 6u);
  // Three starts and three results make six events. The order in which the checks finish is open,
  // so only the starts are compared in sequence.
  EXPECT_THAT(std::vector<std::string>(events.begin(), events.begin() + 3),
              ElementsAre("start check_zero", "start check_one", "start check_two"));
  for (const auto& r : results) EXPECT_EQ(r.outcome.kind, CheckOutcome::Kind::Passed);
  EXPECT_EQ(probe->max_running.load(), 3);
}

// check_one fails by returning a text. With one worker nothing else is running at that moment, so
// the event list simply ends there.
TEST_F(Execute, FailFastWithOneWorkerLaunchesNothingAfterTheFailure) {
  options.fail_fast = true;
  probe->behaviour[1] = [] { return std::optional<std::string>("boom"); };
  const auto checks = registry(3);
  ASSERT_TRUE(run(checks, 1).ok());
  EXPECT_THAT(events, ElementsAre("start check_zero", "result check_zero ok", "start check_one",
                                  "result check_one failed"));
  EXPECT_EQ(probe->calls[2].load(), 0);
}

TEST_F(Execute, FailFastWithSeveralWorkersReturnsWhileAnotherCheckRuns) {
  options.fail_fast = true;
  probe->behaviour[0] = [] {
    g_probe->release[0].wait();
    return std::nullopt;
  };
  probe->behaviour[1] = []() -> std::optional<std::string> {
    // Waiting here makes sure check_zero is inside its body when the failure arrives; otherwise
    // the count of running checks below would depend on timing.
    g_probe->entered[0].wait();
    check::raise_failure("boom", {"tests/x.cpp", 3, 4});
  };
  const auto checks = registry(3);
  ASSERT_TRUE(run(checks, 2).ok());
  EXPECT_THAT(events,
              ElementsAre("start check_zero", "start check_one", "result check_one failed"));
  EXPECT_FALSE(probe->release[0].is_open());
  // check_one left the count before its result was sent, so the one remaining is check_zero, held
  // at its gate.
  EXPECT_EQ(probe->running.load(), 1) << "check_zero still runs after execute_run returned";
  EXPECT_EQ(probe->calls[2].load(), 0);

  // The check still running finishes later and its send still lands.
  probe->release[0].open();
  ASSERT_TRUE(context.channel);
  // Blocks until check_zero has sent its result, which also means its body has finished with the
  // Probe before TearDown. The descriptor is still valid because the fixture's context owns it.
  const CompletedCheck late = context.channel->receive();
  EXPECT_EQ(late.descriptor->name, "check_zero");
  EXPECT_EQ(late.outcome.kind, CheckOutcome::Kind::Passed);
}

TEST_F(Execute, OutputOfTheCheckAndOfThreadsItStartsIsCaptured) {
  probe->behaviour[0] = []() -> std::optional<std::string> {
    (void)check::print_out("to stdout\n");
    std::thread child = check::start_thread([] { (void)check::print_err("from a child\n"); });
    // Joined before the failure is raised, so the child's line comes before the failure report in
    // the capture and the expected text has a fixed order.
    child.join();
    check::raise_failure("boom", {"tests/x.cpp", 3, 4});
  };
  probe->behaviour[1] = [] {
    (void)check::print_out("quiet pass\n");
    return std::optional<std::string>();
  };
  const auto checks = registry(2);
  ASSERT_TRUE(run(checks, 2).ok());
  ASSERT_EQ(results.size(), 2u);
  // With two workers either check may finish first, so the results are told apart by name and not
  // by position.
  for (const CompletedCheck& r : results) {
    if (r.descriptor->name == "check_zero") {
      EXPECT_EQ(r.outcome.kind, CheckOutcome::Kind::Failed);
      // The text after "(" varies from run to run, so the report is matched in two pieces around
      // it.
      EXPECT_THAT(r.captured, StartsWith("to stdout\nfrom a child\n\nthread 'check_zero' ("));
      EXPECT_THAT(r.captured, HasSubstr(") panicked at tests/x.cpp:3:4:\nboom\n"));
    } else {
      EXPECT_EQ(r.outcome.kind, CheckOutcome::Kind::Passed);
      EXPECT_EQ(r.captured, "quiet pass\n");
    }
  }
}

TEST_F(Execute, WithoutCaptureTheCheckThreadHasNoTarget) {
  options.no_capture = true;
  // Starts as true so that the test also fails when the body never runs. It is static because the
  // behaviour captures nothing.
  static std::atomic<bool> had_target{true};
  probe->behaviour[0] = [] {
    had_target = check::current_capture() != nullptr;
    return std::optional<std::string>();
  };
  const auto checks = registry(1);
  ASSERT_TRUE(run(checks, 1).ok());
  EXPECT_FALSE(had_target.load());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].captured, "");
}

// Covers three ways to fail: a returned text, an exception derived from std::exception, whose type
// and text end up in the capture, and a thrown int.
TEST_F(Execute, ReturnedFailureTextAndOtherExceptionsAreFailures) {
  probe->behaviour[0] = [] { return std::optional<std::string>("returned text"); };
  probe->behaviour[1] = []() -> std::optional<std::string> { throw std::runtime_error("odd"); };
  auto checks = registry(3);
  // This check expects a failure whose message contains "needle". A thrown int carries no text to
  // search, so the result is FailedWithMessage and the message names the type found.
  checks[2].expected_failure = {check::ExpectedFailure::Mode::YesWithMessage, "needle"};
  probe->behaviour[2] = []() -> std::optional<std::string> { throw 7; };
  ASSERT_TRUE(run(checks, 1).ok());
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].outcome.kind, CheckOutcome::Kind::Failed);
  EXPECT_EQ(results[1].outcome.kind, CheckOutcome::Kind::Failed);
  EXPECT_EQ(results[1].captured, "check ended by an exception of type `std::runtime_error`: odd\n");
  EXPECT_EQ(results[2].outcome.kind, CheckOutcome::Kind::FailedWithMessage);
  EXPECT_THAT(results[2].outcome.message, HasSubstr("found non-string value: `int`"));
}

TEST_F(Execute, ExecutionTimeOnlyWithTimeLimits) {
  const auto checks = registry(1);
  ASSERT_TRUE(run(checks, 1).ok());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].exec_time);

  // Only the results are cleared, since this test does not compare events. The second run differs
  // from the first just in having time limits, which is what makes the execution time appear.
  results.clear();
  options.time_limits = TimeLimitOptions{};
  ASSERT_TRUE(run(checks, 1).ok());
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results[0].exec_time);
  EXPECT_GE(*results[0].exec_time, Duration::zero());
}

// The body passes, but it takes at least 5 ms against limits of 1 ms. With fail_on_excess set, the
// pass is reported as a time-limit failure.
TEST_F(Execute, EnforcedTimeLimitFailsASlowPass) {
  options.time_limits = TimeLimitOptions{};
  options.time_limits->fail_on_excess = true;
  options.time_limits->integration = {1ms, 1ms};
  probe->behaviour[0] = [] {
    std::this_thread::sleep_for(5ms);  // the time being measured, not synchronisation
    return std::optional<std::string>();
  };
  const auto checks = registry(1);
  ASSERT_TRUE(run(checks, 1).ok());
  EXPECT_THAT(events, ElementsAre("start check_zero", "result check_zero time_limit"));
}

TEST_F(Execute, ALongCheckGetsExactlyOneNoticeAndAQuickOneNone) {
  // check_zero finishes at once; check_one runs until its notice has been
  // issued and then for several more notice periods.
  static constexpr auto kNotice = 300ms;
  // check_one cannot finish before its notice, since the hook opens its gate only on the timeout
  // event. It then runs for another 900 ms, three notice periods, so a repeated notice would show
  // up as a second timeout line.
  probe->behaviour[1] = [] {
    g_probe->release[1].wait();
    std::this_thread::sleep_for(3 * kNotice);  // time passing, not synchronisation
    return std::optional<std::string>();
  };
  on_event = [this](const RunEvent& e) {
    if (std::holds_alternative<event::CheckTimeout>(e)) probe->release[1].open();
  };
  const auto checks = registry(2);
  ASSERT_TRUE(run(checks, 2, kNotice).ok());
  EXPECT_THAT(events, ElementsAre("start check_zero", "start check_one", "result check_zero ok",
                                  "timeout check_one", "result check_one ok"));
}

// The check lasts about a hundred times the notice delay of 1 ms, yet no timeout line appears:
// with one worker the loop does not watch deadlines.
TEST_F(Execute, TheSerialLoopIssuesNoNotice) {
  probe->behaviour[0] = [] {
    std::this_thread::sleep_for(100ms);  // time passing, not synchronisation
    return std::optional<std::string>();
  };
  const auto checks = registry(1);
  ASSERT_TRUE(run(checks, 1, 1ms).ok());
  EXPECT_THAT(events, ElementsAre("start check_zero", "result check_zero ok"));
}

TEST_F(Execute, NoticeDeadlinesComeFromTheInjectedClock) {
  // A clock that has moved a minute on by the time the loop looks again:
  // the check still running gets its notice without any real wait.
  std::atomic<int> reads{0};
  context.now = [&reads] {
    const auto base = std::chrono::steady_clock::time_point{};
    // The first reading is the launch time, which puts the deadline at base + 60s with the default
    // delay. Later readings give base + 61s, so the notice is due at the next look at the clock.
    return reads++ == 0 ? base : base + 61s;
  };
  probe->behaviour[0] = [] {
    g_probe->release[0].wait();
    return std::nullopt;
  };
  on_event = [this](const RunEvent& e) {
    if (std::holds_alternative<event::CheckTimeout>(e)) probe->release[0].open();
  };
  const auto checks = registry(1);
  // Two workers for a single check, because a run with one worker issues no notices at all.
  ASSERT_TRUE(run(checks, 2).ok());
  EXPECT_THAT(events,
              ElementsAre("start check_zero", "timeout check_zero", "result check_zero ok"));
}

// The sink accepts the starts and refuses the first result. Two of the three checks are launched
// by then, so one result reaches the sink and the other stays in the channel.
TEST_F(Execute, AnErrorOfTheSinkEndsTheRun) {
  probe->behaviour[0] = [] { return std::optional<std::string>(); };
  context.workers = 2;
  context.on_event = [this](RunEvent e) -> platform::Status<> {
    record(e);
    if (std::holds_alternative<event::CheckResult>(e)) {
      return platform::err(platform::IoError::kind_only(platform::ErrorKind::BrokenPipe));
    }
    return {};
  };
  const auto checks = registry(3);
  auto status = execute_run(options, checks, context);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind(), platform::ErrorKind::BrokenPipe);
  // Either launched check may finish first, so the result lines are counted instead of compared by
  // name.
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const std::string& e) { return e.rfind("result", 0) == 0; }),
            1);
  // Let the other launched check finish before the probe goes away.
  const CompletedCheck other = context.channel->receive();
  EXPECT_EQ(other.outcome.kind, CheckOutcome::Kind::Passed);
}

TEST_F(Execute, IgnoredChecksStartNoThreadAndCapturedNothing) {
  auto checks = registry(2);
  checks[0].ignore = true;
  auto channel = std::make_shared<ResultChannel>();
  // The entries below point into this vector, so it has to outlive the thread started at the end
  // of the test.
  std::vector<check::CheckDescriptor> storage = checks;
  const PreparedEntry ignored{0, &storage[0], false, nullptr};
  const PreparedEntry plain{1, &storage[1], false, nullptr};

  // Calls run_check directly. The Ignored result is already in the channel when it returns, so the
  // following receive does not wait.
  EXPECT_FALSE(run_check(ignored, false, options, channel).has_value());
  CompletedCheck r = channel->receive();
  EXPECT_EQ(r.outcome.kind, CheckOutcome::Kind::Ignored);
  EXPECT_EQ(r.captured, "");
  EXPECT_FALSE(r.exec_time);

  // With time limits on, a check that ran would carry an execution time; a force-ignored one must
  // still have none.
  options.time_limits = TimeLimitOptions{};
  EXPECT_FALSE(run_check(plain, true, options, channel).has_value()) << "force-ignored";
  r = channel->receive();
  EXPECT_EQ(r.outcome.kind, CheckOutcome::Kind::Ignored);
  EXPECT_FALSE(r.exec_time);
  EXPECT_EQ(probe->calls[0].load() + probe->calls[1].load(), 0);

  std::optional<RunningCheck> running = run_check(plain, false, options, channel);
  ASSERT_TRUE(running.has_value());
  // Joining before receiving works because the channel keeps the result: a send does not wait for
  // a receiver.
  running->thread.join();
  EXPECT_EQ(channel->receive().outcome.kind, CheckOutcome::Kind::Passed);
}

// Stands in for platform::spawn_thread and never calls the function it is given, so a body can run
// only if the runner falls back to its own thread. The WouldBlock kind marks the thread limit.
platform::Result<platform::NativeThread> refuse_at_limit(std::function<void()>,
                                                         std::optional<std::size_t>) {
  return platform::err(platform::IoError::os(11, platform::ErrorKind::WouldBlock,
                                             "Resource temporarily unavailable"));
}

// Refuses in the same way but for lack of memory, which is not the thread limit and therefore must
// not lead to the fallback.
platform::Result<platform::NativeThread> refuse_for_memory(std::function<void()>,
                                                           std::optional<std::size_t>) {
  return platform::err(
      platform::IoError::os(12, platform::ErrorKind::OutOfMemory, "Cannot allocate memory"));
}

TEST_F(Execute, AThreadRefusedAtTheLimitRunsTheCheckOnTheRunnersThread) {
  context.spawn = refuse_at_limit;
  probe->behaviour[0] = [] {
    (void)check::print_out("in place\n");
    return std::optional<std::string>();
  };
  probe->behaviour[1] = []() -> std::optional<std::string> {
    check::raise_failure("boom", {"tests/x.cpp", 3, 4});
  };
  // Both worker counts are tried because one worker and several workers take different loops, and
  // each has to cope with a check that finishes during its own launch.
  for (const std::size_t workers : {std::size_t{1}, std::size_t{2}}) {
    SCOPED_TRACE(workers);
    events.clear();
    results.clear();
    const auto checks = registry(2);
    ASSERT_TRUE(run(checks, workers).ok());
    for (int i = 0; i < 2; ++i) EXPECT_EQ(probe->thread_ids[i], std::this_thread::get_id());
    // Each check ran to its end before the next one was launched.
    EXPECT_EQ(probe->max_running.load(), 1);
    ASSERT_EQ(results.size(), 2u);
    // Indexing by position is sound here even with two workers: checks run in place finish in
    // launch order.
    EXPECT_EQ(results[0].outcome.kind, CheckOutcome::Kind::Passed);
    EXPECT_EQ(results[0].captured, "in place\n");
    EXPECT_EQ(results[1].outcome.kind, CheckOutcome::Kind::Failed);
    EXPECT_THAT(results[1].captured, HasSubstr(") panicked at tests/x.cpp:3:4:\nboom\n"));
    EXPECT_EQ(check::current_capture(), nullptr) << "the runner's thread gets its target back";
  }
}

// The failure is raised on the calling thread and passes out of execute_run, so it is caught here
// and not reported as a result. The call count at the end shows that the body was not run in place
// instead.
TEST_F(Execute, AnyOtherRefusalOfAThreadIsAFailureOfTheRunner) {
  context.spawn = refuse_for_memory;
  const auto checks = registry(1);
  try {
    (void)run(checks, 1);
    ADD_FAILURE() << "the run went on without a thread";
  } catch (const check::CheckFailure& failure) {
    EXPECT_EQ(failure.message,
              "failed to spawn thread to run test: Cannot allocate memory (os error 12)");
  }
  EXPECT_EQ(probe->calls[0].load(), 0);
}

// A benchmark body receives only the bencher, so it reports its thread through this global. It is
// atomic because the body may run on a check thread.
std::atomic<std::thread::id> g_bench_thread;
void bench_body(check::Bencher& bencher) {
  g_bench_thread = std::this_thread::get_id();
  int x = 0;
  bencher.iter([&x] { ++x; });
}

TEST_F(Execute, BenchmarkModeIgnoresChecksAndMeasuresBenchmarksOnTheRunnersThread) {
  auto checks = registry(1);
  check::CheckDescriptor bench;
  bench.name = "bench_speed";
  bench.bench = bench_body;
  checks.push_back(bench);
  // Turning checks off makes check_zero an ignored result without a thread. The benchmark then
  // runs on the runner's thread despite the two workers, so the event order is fixed and
  // results[1] is the benchmark.
  options.run_benchmarks = true;
  options.run_checks = false;
  ASSERT_TRUE(run(checks, 2).ok());
  EXPECT_THAT(events, ElementsAre("start check_zero", "result check_zero ignored",
                                  "start bench_speed", "result bench_speed measured"));
  EXPECT_EQ(probe->calls[0].load(), 0);
  EXPECT_EQ(g_bench_thread.load(), std::this_thread::get_id());
  EXPECT_GT(results[1].outcome.samples.median, 0.0);
}

TEST_F(Execute, ABenchmarkOutsideBenchmarkModeRunsOnceAsACheck) {
  check::CheckDescriptor bench;
  bench.name = "bench_speed";
  bench.bench = bench_body;
  const std::vector<check::CheckDescriptor> checks = {bench};
  // Preset to the test's own thread, so the final comparison fails if the body never runs.
  g_bench_thread = std::this_thread::get_id();
  ASSERT_TRUE(run(checks, 1).ok());
  EXPECT_THAT(events, ElementsAre("start bench_speed", "result bench_speed ok"));
  EXPECT_NE(g_bench_thread.load(), std::this_thread::get_id()) << "it ran on a thread of its own";
}

// --- retries -----------------------------------------------------------------

// try_of: the number of the running try of check N (1 for the first).
template <int N>
int try_of() {
  // The body raises the count before it calls the behaviour, so the first try reads 1. The number
  // is right only if the Probe has not served an earlier run.
  return g_probe->calls[N].load();
}

// fails_until: a body that writes "try T" and fails with "failure T" on
// its tries before try `passes_on` (0: on every try).
std::function<std::optional<std::string>()> fails_until(int passes_on) {
  return [passes_on]() -> std::optional<std::string> {
    const int attempt = try_of<0>();
    (void)check::print_out("try " + std::to_string(attempt) + "\n");
    // With passes_on 3, tries 1 and 2 return "failure 1" and "failure 2" and try 3 passes. The try
    // number is that of check 0, so this body fits only behaviour[0].
    if (passes_on != 0 && attempt >= passes_on) return std::nullopt;
    return "failure " + std::to_string(attempt);
  };
}

// `calls` is how often the body must really have run and `tries` is what the result must report;
// they are checked separately.
struct RetryCase {
  const char* label;
  std::uint32_t retries;
  int passes_on;  // 0: fails every try
  bool should_fail;
  int calls;
  CheckOutcome::Kind kind;
  std::uint32_t tries;
};

TEST_F(Execute, AFailedTryIsRetriedUpToTheRetriesAndTheLastTryIsReported) {
  using Kind = CheckOutcome::Kind;
  // A check gets at most retries + 1 tries. With one retry and a body that passes on its third
  // try, two tries run and the check fails; with four retries and no pass, five run.
  const RetryCase cases[] = {
      {"no retries: one try", 0, 2, false, 1, Kind::Failed, 1},
      {"a pass is not retried", 3, 1, false, 1, Kind::Passed, 1},
      {"passes on the second try", 3, 2, false, 2, Kind::Passed, 2},
      {"passes on the last allowed try", 2, 3, false, 3, Kind::Passed, 3},
      {"passes too late", 1, 3, false, 2, Kind::Failed, 2},
      {"fails every try", 4, 0, false, 5, Kind::Failed, 5},
      // A check expected to fail that did not is a failure, but never retried.
      {"expected failure that passes", 3, 1, true, 1, Kind::FailedWithMessage, 1},
      {"expected failure that fails", 3, 0, true, 1, Kind::Passed, 1},
  };
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A new Probe for each case, because the call count doubles as the try number. The global
    // pointer has to follow at once, and no check is running between the cases.
    probe = std::make_unique<Probe>();
    g_probe = probe.get();
    events.clear();
    results.clear();
    options.retries = c.retries;
    probe->behaviour[0] = fails_until(c.passes_on);
    auto checks = registry(1);
    if (c.should_fail) checks[0].expected_failure.mode = check::ExpectedFailure::Mode::Yes;
    ASSERT_TRUE(run(checks, 2).ok());
    EXPECT_EQ(probe->calls[0].load(), c.calls);
    ASSERT_EQ(results.size(), 1u) << "one result however many tries";
    const CompletedCheck& r = results[0];
    EXPECT_EQ(r.outcome.kind, c.kind);
    EXPECT_EQ(r.tries, c.tries);
    // The result is the last try's: its output alone, its failure text.
    const std::string last = std::to_string(c.calls);
    EXPECT_EQ(r.captured, "try " + last + "\n");
    if (c.kind == Kind::Failed) {
      EXPECT_EQ(r.failure_text, "failure " + last);
    }
    // The last try is described by the result itself, so five tries leave four entries here,
    // numbered from 1. `tries` is at least 1 in every case, so the subtraction does not wrap.
    ASSERT_EQ(r.failed_tries.size(), c.tries - 1);
    for (std::size_t i = 0; i < r.failed_tries.size(); ++i) {
      const FailedTry& failed = r.failed_tries[i];
      const std::string number = std::to_string(i + 1);
      EXPECT_EQ(failed.outcome.kind, Kind::Failed);
      EXPECT_EQ(failed.failure_text, "failure " + number);
      EXPECT_EQ(failed.captured, "try " + number + "\n") << "each try starts with an empty capture";
      EXPECT_TRUE(failed.elapsed.has_value());
    }
  }
}

TEST_F(Execute, TriesRunOnTheChecksThreadBeforeTheNextCheckStartsInItsSlot) {
  // One worker: check_zero fails twice and passes on its third try; every
  // try runs on the same thread, named after the check, and check_one is
  // launched only after the last one.
  options.retries = 5;
  static std::mutex seen_mutex;
  static std::vector<std::pair<std::thread::id, std::string>> seen;
  // Statics outlast the test, so a repetition in the same process would otherwise find the entries
  // of the previous one.
  seen.clear();
  probe->behaviour[0] = [] {
    {
      std::lock_guard<std::mutex> lock(seen_mutex);
      seen.emplace_back(std::this_thread::get_id(), check::thread_display_name());
    }
    // With one worker, a runner that gave the slot away between tries would have started check_one
    // by the second or third try.
    EXPECT_EQ(g_probe->calls[1].load(), 0) << "the next check ran between two tries";
    return try_of<0>() < 3 ? std::optional<std::string>("not yet") : std::nullopt;
  };
  const auto checks = registry(2);
  ASSERT_TRUE(run(checks, 1).ok());
  EXPECT_THAT(events, ElementsAre("start check_zero", "result check_zero ok", "start check_one",
                                  "result check_one ok"));
  ASSERT_EQ(seen.size(), 3u);
  for (const auto& [id, name] : seen) {
    EXPECT_EQ(id, seen.front().first);
    EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(name, "check_zero");
  }
  EXPECT_EQ(results[0].tries, 3u);
  EXPECT_EQ(results[1].tries, 1u);
}

TEST_F(Execute, AnEnforcedTimeLimitIsAFailureThatIsRetried) {
  options.retries = 2;
  options.time_limits = TimeLimitOptions{};
  options.time_limits->fail_on_excess = true;
  options.time_limits->integration = {1ms, 1ms};
  probe->behaviour[0] = [] {
    // Only the first try is slow.
    if (try_of<0>() == 1) std::this_thread::sleep_for(5ms);  // the time being measured
    return std::optional<std::string>();
  };
  const auto checks = registry(1);
  ASSERT_TRUE(run(checks, 1).ok());
  ASSERT_EQ(results.size(), 1u);
  // A later try may itself be slow on a busy machine: it is retried as well.
  const CompletedCheck& r = results[0];
  ASSERT_FALSE(r.failed_tries.empty());
  EXPECT_EQ(r.failed_tries[0].outcome.kind, CheckOutcome::Kind::TimeLimitExceeded);
  EXPECT_GE(*r.failed_tries[0].elapsed, 5ms);
  // Holds however the last try ended: if all three allowed tries were slow, two are listed as
  // failed tries and the third is the result, giving 3 = 2 + 1.
  EXPECT_EQ(r.tries, r.failed_tries.size() + 1);
  EXPECT_EQ(probe->calls[0].load(), static_cast<int>(r.tries));
}

// Three retries would allow four calls of the failing benchmark, so a single call shows that a
// measured benchmark gets one try. Checks are enabled as well, so check_zero is ignored through
// its own flag and not because of the mode.
TEST_F(Execute, IgnoredChecksAndMeasuredBenchmarksAreNotRetried) {
  static std::atomic<int> bench_calls{0};
  bench_calls = 0;
  check::CheckDescriptor bench;
  bench.name = "bench_fails";
  bench.bench = [](check::Bencher&) {
    ++bench_calls;
    throw std::runtime_error("measured and failed");
  };
  auto checks = registry(1);
  checks[0].ignore = true;
  probe->behaviour[0] = [] { return std::optional<std::string>("fails"); };
  checks.push_back(bench);
  options.retries = 3;
  options.run_benchmarks = true;
  options.run_checks = true;
  ASSERT_TRUE(run(checks, 1).ok());
  EXPECT_THAT(events, ElementsAre("start check_zero", "result check_zero ignored",
                                  "start bench_fails", "result bench_fails failed"));
  EXPECT_EQ(probe->calls[0].load(), 0);
  EXPECT_EQ(bench_calls.load(), 1);
  for (const CompletedCheck& r : results) EXPECT_EQ(r.tries, 1u);
}

struct WorkerCase {
  platform::EnvValue setting;
  unsigned processors;
  std::size_t expected;  // 0: the failure report
};

// An absent or non-text setting falls back to the processor count, and 0 processors become 1. "0"
// is a number yet is refused for not being positive. 18446744073709551615 is the largest 64-bit
// word; one more overflows and is refused like any other bad text.
TEST(WorkerCount, SettingOrProcessors) {
  using State = platform::EnvValue::State;
  const WorkerCase cases[] = {
      {{State::Value, "4"}, 2, 4},
      {{State::Value, "+4"}, 2, 4},
      {{State::Value, "18446744073709551615"}, 2, 18446744073709551615ULL},
      {{State::Absent, ""}, 6, 6},
      {{State::Absent, ""}, 0, 1},
      {{State::NotText, ""}, 3, 3},
      {{State::Value, "0"}, 2, 0},
      {{State::Value, "-1"}, 2, 0},
      {{State::Value, "abc"}, 2, 0},
      {{State::Value, "4 "}, 2, 0},
      {{State::Value, ""}, 2, 0},
      {{State::Value, "+"}, 2, 0},
      {{State::Value, "99999999999999999999"}, 2, 0},
      {{State::Value, "18446744073709551616"}, 2, 0},
  };
  for (const WorkerCase& c : cases) {
    SCOPED_TRACE("value `" + c.setting.value + "`");
    // The failure report is written to the calling thread's capture target, so a buffer of its own
    // lets each case inspect the report.
    auto buffer = std::make_shared<check::CaptureBuffer>();
    auto previous = check::set_current_capture(buffer);
    try {
      // A row expecting 0 also fails here if the call returns, because a worker count is never 0.
      EXPECT_EQ(worker_count_from(c.setting, c.processors), c.expected);
    } catch (const check::CheckFailure& failure) {
      EXPECT_EQ(c.expected, 0u);
      EXPECT_EQ(failure.message,
                "CHECK_THREADS is `" + c.setting.value + "`, should be a positive integer.");
      // The match stops at the colon after the path, so the test does not depend on the line the
      // report comes from.
      EXPECT_THAT(buffer->copy(),
                  HasSubstr("panicked at " +
                            runner::relative_source_path("runner/run/execute.cpp", "",
                                                         platform::path_separator()) +
                            ":"));
    }
    check::set_current_capture(previous);
  }
}

// Unlike the worker count, the parser accepts 0. The last bad value is one above the largest
// accepted one, and spaces are refused on either side.
TEST(ParseWord, DigitsWithOptionalPlusWithinTheMachineWord) {
  EXPECT_EQ(parse_word("0"), std::optional<std::size_t>(0));
  EXPECT_EQ(parse_word("+65536"), std::optional<std::size_t>(65536));
  EXPECT_EQ(parse_word("18446744073709551615"),
            std::optional<std::size_t>(18446744073709551615ULL));
  for (const char* bad :
       {"", "+", "-1", " 1", "1 ", "1e3", "0x10", "++1", "18446744073709551616"}) {
    EXPECT_FALSE(parse_word(bad).has_value()) << bad;
  }
}

// The environment is left as it is: a given thread count is used without reading the setting, so 3
// comes back on any machine.
TEST(RunWorkerCount, ThreadCountOptionWins) {
  RunOptions options;
  options.thread_count = 3;
  EXPECT_EQ(run_worker_count(options), 3u);
}

}  // namespace
}  // namespace runner
