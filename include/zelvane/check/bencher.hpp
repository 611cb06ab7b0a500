// Bencher: the timer handed to a benchmark body. A benchmark calls iter with
// the code to measure. In a benchmark run the code is run in batches and the
// time per iteration summarised; when benchmarks run as ordinary checks (no
// benchmark mode) the code runs exactly once.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "zelvane/check/descriptor.hpp"

namespace zelvane {

// BenchSamples: the timing summary of a measured benchmark.
struct BenchSamples {
  double sum = 0;        // sum of the samples (ns per iteration)
  double median = 0;     // ns per iteration
  double deviation = 0;  // largest minus smallest sample
  std::uint64_t mib_per_second = 0;
};

class Bencher {
 public:
  enum class Mode : std::uint8_t { Once, Measure };

  explicit Bencher(Mode mode) : mode_(mode) {}

  // iter runs `body` once (Once) or measures it (Measure).
  template <class F>
  void iter(F&& body) {
    if (mode_ == Mode::Once) {
      body();
      return;
    }
    measure([&body] { body(); });
  }

  // set_bytes: bytes processed per iteration, for the throughput figure.
  void set_bytes(std::uint64_t bytes) { bytes_ = bytes; }

  // summary: the samples of the last measurement (all zero when iter was not
  // called in Measure mode).
  BenchSamples summary() const;

 private:
  void measure(const std::function<void()>& body);

  Mode mode_;
  std::uint64_t bytes_ = 0;
  std::vector<double> per_iteration_ns_;
};

}  // namespace zelvane
