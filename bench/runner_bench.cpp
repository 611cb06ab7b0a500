// Cost of running checks: a whole run of many trivial checks (each returns
// success at once) next to the bare cost of creating and joining a thread.
//
// RunConsole runs the registry through run_console, the entry the driver
// uses in run mode: selection and numbering, one named thread per check with
// its output captured, the result channel, the event handler, the run state
// and the default (pretty) report with its summary. The report writes into a
// ConsoleBackend whose byte sink drops the bytes, as the backend a Linux run
// without a terminal description gets, so formatting and the writes through
// the backend are paid but no system call is. ExecuteRun runs the same
// registry through execute_run with an event sink that only counts results:
// the difference between the two is the report and run-state share.
//
// The per-check time must stay about the same at 1,000 and 100,000 checks;
// a growing figure means some step of the run is not linear in the number of
// checks. The time column and the rates are wall-clock times, since the
// checks run on other threads; the CPU column is the CPU time of the whole
// process (runner and check threads), which a loaded machine disturbs less.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "check/public_names.hpp"
#include "platform/thread.hpp"
#include "runner/model/events.hpp"
#include "runner/model/outcome.hpp"
#include "runner/options/run_options.hpp"
#include "runner/run/driver.hpp"
#include "runner/run/execute.hpp"
#include "runner/term/console_backend.hpp"
#include "runner/term/output_sink.hpp"

namespace {

// The body of every synthetic check.
std::optional<std::string> pass_at_once() {
  return std::nullopt;
}

// SyntheticRegistry: `count` trivial checks. The descriptors hold views of
// the names, so the names live in a deque that never moves them.
struct SyntheticRegistry {
  std::deque<std::string> names;
  std::vector<check::CheckDescriptor> checks;
};

const SyntheticRegistry& registry_of(std::size_t count) {
  static std::map<std::size_t, std::unique_ptr<SyntheticRegistry>> cache;
  std::unique_ptr<SyntheticRegistry>& slot = cache[count];
  if (!slot) {
    slot = std::make_unique<SyntheticRegistry>();
    slot->checks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      std::string number = std::to_string(i);
      number.insert(0, number.size() < 6 ? 6 - number.size() : 0, '0');
      const std::string& name = slot->names.emplace_back("bench::trivial::check_" + number);
      check::CheckDescriptor descriptor;
      descriptor.name = name;
      descriptor.span = {"bench/runner_bench.cpp", static_cast<std::uint32_t>(i + 1), 4,
                         static_cast<std::uint32_t>(i + 1),
                         static_cast<std::uint32_t>(4 + name.size())};
      descriptor.kind = check::CheckKind::Unit;
      descriptor.run = &pass_at_once;
      slot->checks.push_back(descriptor);
    }
  }
  return *slot;
}

// DiscardSink drops every byte and counts them.
class DiscardSink : public runner::ByteSink {
 public:
  explicit DiscardSink(std::uint64_t& bytes) : bytes_(bytes) {}
  platform::Status<> write(std::string_view bytes) override {
    bytes_ += bytes.size();
    benchmark::DoNotOptimize(bytes.data());
    return {};
  }
  platform::Status<> flush() override { return {}; }

 private:
  std::uint64_t& bytes_;
};

// NoConsole: standard output is not a console (the Linux case).
class NoConsole : public runner::Console {
 public:
  std::optional<std::uint16_t> attributes() override { return std::nullopt; }
  void set_attributes(std::uint16_t) override {}
};

runner::RunOptions options_for(std::size_t workers) {
  runner::RunOptions options;
  options.thread_count = workers;
  return options;
}

void report_per_check(benchmark::State& state, std::size_t checks) {
  const auto total = static_cast<double>(state.iterations() * checks);
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  // Seconds per check, shown with an SI prefix (e.g. "41.2u").
  state.counters["per_check"] =
      benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Args: number of checks, worker count.
void BM_RunConsole(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const SyntheticRegistry& registry = registry_of(count);
  const runner::RunOptions options = options_for(static_cast<std::size_t>(state.range(1)));
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    runner::ConsoleBackend out(std::make_unique<DiscardSink>(bytes), std::make_unique<NoConsole>());
    platform::Result<bool> passed = runner::run_console(options, registry.checks, out, false);
    if (!passed || !*passed) {
      state.SkipWithError("the run failed");
      return;
    }
  }
  report_per_check(state, count);
  state.counters["report_bytes_per_check"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations() * count);
}
BENCHMARK(BM_RunConsole)
    ->ArgNames({"checks", "workers"})
    ->Args({1000, 1})
    ->Args({1000, 2})
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Args({100000, 1})
    ->Args({100000, 2})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Args: number of checks, worker count. No report, no run state.
void BM_ExecuteRun(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const SyntheticRegistry& registry = registry_of(count);
  const runner::RunOptions options = options_for(static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    std::size_t passed = 0;
    runner::ExecuteContext context;
    context.workers = static_cast<std::size_t>(state.range(1));
    context.on_event = [&passed](runner::RunEvent event) -> platform::Status<> {
      if (const auto* result = std::get_if<runner::event::CheckResult>(&event)) {
        if (result->completed.outcome.kind == runner::CheckOutcome::Kind::Passed) ++passed;
      }
      return {};
    };
    if (!runner::execute_run(options, registry.checks, context) || passed != count) {
      state.SkipWithError("not every check passed");
      return;
    }
  }
  report_per_check(state, count);
}
BENCHMARK(BM_ExecuteRun)
    ->ArgNames({"checks", "workers"})
    ->Args({1000, 1})
    ->Args({1000, 2})
    ->Args({100000, 1})
    ->Args({100000, 2})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

constexpr std::size_t kBareThreads = 1000;

// 1,000 std::threads with an empty body, each created and joined in turn.
void BM_StdThreadCreateJoin(benchmark::State& state) {
  for (auto _ : state) {
    for (std::size_t i = 0; i < kBareThreads; ++i) {
      std::thread thread([] {});
      thread.join();
    }
  }
  report_per_check(state, kBareThreads);
}
BENCHMARK(BM_StdThreadCreateJoin)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The same through platform::spawn_thread with the stack size check threads
// get (2 MiB unless the minimum-stack setting says otherwise).
void BM_SpawnThreadCreateJoin(benchmark::State& state) {
  const std::size_t stack = runner::check_stack_size();
  for (auto _ : state) {
    for (std::size_t i = 0; i < kBareThreads; ++i) {
      platform::Result<platform::NativeThread> thread = platform::spawn_thread([] {}, stack);
      if (!thread) {
        state.SkipWithError("spawn_thread failed");
        return;
      }
      thread.value().join();
    }
  }
  report_per_check(state, kBareThreads);
}
BENCHMARK(BM_SpawnThreadCreateJoin)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
