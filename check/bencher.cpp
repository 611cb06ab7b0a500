/*
 * Times a body by running it in batches and turns the batch times into statistics. measure first
 * finds a batch size, then stores one averaged time per batch in per_iteration_ns_. summary works
 * on a sorted copy of those times, so it leaves them unchanged, and it returns a default
 * BenchSamples when measure has not run yet.
 */
#include "zelvane/check/bencher.hpp"

#include "check/public_names.hpp"

#include <algorithm>
#include <chrono>
#include <numeric>

#include "platform/system.hpp"

namespace zelvane {

namespace {

constexpr int kSamples = 50;
constexpr auto kBatchTarget = std::chrono::milliseconds(1);
constexpr std::uint64_t kMaxBatch = std::uint64_t{1} << 30;

double run_batch(const std::function<void()>& body, std::uint64_t iterations) {
  const auto start = platform::monotonic_now();
  for (std::uint64_t i = 0; i < iterations; ++i) body();
  const auto elapsed = platform::monotonic_now() - start;
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

}  // namespace

void Bencher::measure(const std::function<void()>& body) {
  // Grow the batch until one batch takes long enough to be timed reliably.
  std::uint64_t batch = 1;
  // The body really runs during this search. At a steady 100 ns a call, 8192 calls take 0.82 ms
  // and 16384 take 1.64 ms, so the batch settles at 16384.
  while (batch < kMaxBatch &&
         run_batch(body, batch) <
             static_cast<double>(std::chrono::nanoseconds(kBatchTarget).count())) {
    batch *= 2;
  }
  per_iteration_ns_.clear();
  for (int i = 0; i < kSamples; ++i) {
    per_iteration_ns_.push_back(run_batch(body, batch) / static_cast<double>(batch));
  }
}

BenchSamples Bencher::summary() const {
  BenchSamples samples;
  if (per_iteration_ns_.empty()) return samples;
  std::vector<double> sorted = per_iteration_ns_;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  samples.sum = std::accumulate(sorted.begin(), sorted.end(), 0.0);
  // With 50 samples this averages sorted[24] and sorted[25].
  samples.median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  samples.deviation = sorted.back() - sorted.front();
  // Keeps a zero median out of the division below.
  if (bytes_ != 0 && samples.median > 0) {
    const double bytes_per_second = static_cast<double>(bytes_) * 1e9 / samples.median;
    samples.mib_per_second = static_cast<std::uint64_t>(bytes_per_second / (1024.0 * 1024.0));
  }
  return samples;
}

}  // namespace zelvane
