// Lossy UTF-8 decoding against a plain copy of the same bytes: valid input
// should cost little more than the copy that decode_lossy has to make anyway.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "text/utf8.hpp"

namespace {

constexpr std::size_t kSize = 4 * 1024 * 1024;

std::string ascii_input() {
  std::string out;
  out.reserve(kSize);
  const std::string line = "requirement_quality REQ-A-001 criterion=length title is short\n";
  while (out.size() + line.size() <= kSize) out += line;
  return out;
}

// Mostly ASCII with two-, three- and four-byte characters mixed in.
std::string mixed_input() {
  std::string out;
  out.reserve(kSize);
  const std::string piece =
      "caf\xC3\xA9 na\xC3\xAFve \xE2\x82\xAC 42 \xE6\x97\xA5\xE6\x9C\xAC "
      "\xF0\x9F\x98\x80 text\n";
  while (out.size() + piece.size() <= kSize) out += piece;
  return out;
}

// Valid text with an invalid byte every 4 KiB: the slow path's cost.
std::string sparse_invalid_input() {
  std::string out = mixed_input();
  for (std::size_t i = 4096; i < out.size(); i += 4096) out[i] = '\xFF';
  return out;
}

void run_decode(benchmark::State& state, const std::string& input) {
  for (auto _ : state) {
    std::string out = text::decode_lossy(input);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void run_copy(benchmark::State& state, const std::string& input) {
  for (auto _ : state) {
    std::string out(input.size(), '\0');
    std::memcpy(out.data(), input.data(), input.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_DecodeLossyAscii(benchmark::State& state) {
  run_decode(state, ascii_input());
}
void BM_MemcpyAscii(benchmark::State& state) {
  run_copy(state, ascii_input());
}
void BM_DecodeLossyMixed(benchmark::State& state) {
  run_decode(state, mixed_input());
}
void BM_MemcpyMixed(benchmark::State& state) {
  run_copy(state, mixed_input());
}
void BM_DecodeLossySparseInvalid(benchmark::State& state) {
  run_decode(state, sparse_invalid_input());
}

BENCHMARK(BM_DecodeLossyAscii);
BENCHMARK(BM_MemcpyAscii);
BENCHMARK(BM_DecodeLossyMixed);
BENCHMARK(BM_MemcpyMixed);
BENCHMARK(BM_DecodeLossySparseInvalid);

}  // namespace

BENCHMARK_MAIN();
