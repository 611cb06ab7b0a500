// The cost of collecting a child's output: run_process starting fake-zelvane
// that writes 256 MiB to each stream and collecting all of it, against the
// same child with both streams sent to the null device. One benchmark runs
// both and reports their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/process.hpp"

namespace {

constexpr std::size_t kBytesPerStream = 256u * 1024 * 1024;

platform::ProcessSpec collect_spec() {
  platform::ProcessSpec spec;
  spec.program = ZL_BUILD_DIR "/fake-zelvane";
  spec.env_changes = {{"FAKE_ZELVANE_STDOUT_BYTES", std::to_string(kBytesPerStream)},
                      {"FAKE_ZELVANE_STDERR_BYTES", std::to_string(kBytesPerStream)}};
  return spec;
}

platform::ProcessSpec null_spec() {
  platform::ProcessSpec spec = collect_spec();
  spec.program = "/bin/sh";
  spec.args = {"-c", "exec \"$0\" >/dev/null 2>&1", ZL_BUILD_DIR "/fake-zelvane"};
  return spec;
}

double seconds_of(const platform::ProcessSpec& spec, bool expect_output) {
  auto start = std::chrono::steady_clock::now();
  auto run = platform::run_process(spec);
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!run.ok() || run->exit_code != 0) {
    std::fprintf(stderr, "child failed: %s\n",
                 run.ok() ? run->stderr_bytes.substr(0, 200).c_str() : run.error().error.debug().c_str());
    std::abort();
  }
  std::size_t expected = expect_output ? kBytesPerStream : 0;
  if (run->stdout_bytes.size() != expected || run->stderr_bytes.size() != expected) {
    std::fprintf(stderr, "lost output: %zu + %zu bytes\n", run->stdout_bytes.size(),
                 run->stderr_bytes.size());
    std::abort();
  }
  return elapsed;
}

void BM_CollectVersusNullDevice(benchmark::State& state) {
  const platform::ProcessSpec collect = collect_spec();
  const platform::ProcessSpec null = null_spec();
  double collect_total = 0;
  double null_total = 0;
  for (auto _ : state) {
    collect_total += seconds_of(collect, true);
    null_total += seconds_of(null, false);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["collect_ms"] = collect_total / n * 1e3;
  state.counters["null_ms"] = null_total / n * 1e3;
  state.counters["ratio"] = collect_total / null_total;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * kBytesPerStream));
}

BENCHMARK(BM_CollectVersusNullDevice)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
