#include "platform/internal/output_collector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace platform::internal {
namespace {

// ScriptedSource hands out `bytes` in reads of at most `chunk` bytes (0: as
// much as asked), answering every read of `zero_every` with zero bytes that
// are not the end, and fails with `error` once `fail_after` bytes are out.
class ScriptedSource final : public ByteSource {
 public:
  ScriptedSource(std::string bytes, std::size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}

  std::size_t zero_every = 0;
  std::optional<std::size_t> fail_after;
  std::size_t reads = 0;
  std::size_t largest_request = 0;

  ReadSome read_some(char* data, std::size_t size) override {
    ++reads;
    largest_request = std::max(largest_request, size);
    if (zero_every != 0 && reads % zero_every == 0) return ReadSome{0, false, std::nullopt};
    if (fail_after && offset_ >= *fail_after) {
      return ReadSome{0, false, IoError::with_message(ErrorKind::BrokenPipe, "scripted")};
    }
    if (offset_ == bytes_.size()) return ReadSome{0, true, std::nullopt};
    std::size_t n = std::min(size, bytes_.size() - offset_);
    if (chunk_ != 0) n = std::min(n, chunk_);
    std::memcpy(data, bytes_.data() + offset_, n);
    offset_ += n;
    return ReadSome{n, false, std::nullopt};
  }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t offset_ = 0;
};

// pattern: n bytes that differ from their neighbours, so a lost, doubled or
// misplaced piece shows.
std::string pattern(std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return out;
}

TEST(OutputCollector, EveryByteArrivesInOrderAtEverySizeAndReadPattern) {
  constexpr std::size_t kProbe = OutputCollector::kProbe;
  constexpr std::size_t kFirst = OutputCollector::kFirstCapacity;
  const std::size_t sizes[] = {0,          1,      kProbe - 1, kProbe,         kProbe + 1,
                               kFirst - 1, kFirst, kFirst + 1, 3 * kFirst + 5, (5u << 20) + 3};
  const std::size_t chunks[] = {0, 1000, 4096, kProbe + 3};
  for (std::size_t size : sizes) {
    for (std::size_t chunk : chunks) {
      if (chunk == 1000 && size > 4 * kFirst) continue;  // enough single small pieces
      const std::string bytes = pattern(size);
      ScriptedSource source(bytes, chunk);
      source.zero_every = 5;
      OutputCollector collector;
      collector.drain(source);
      EXPECT_FALSE(collector.error()) << size << "/" << chunk;
      const std::string got = collector.take();
      ASSERT_EQ(got.size(), size) << chunk;
      EXPECT_TRUE(got == bytes) << size << "/" << chunk;
      // No read asks for more than the largest piece the collector takes at once.
      EXPECT_LE(source.largest_request, OutputCollector::kMaxRead);
    }
  }
}

TEST(OutputCollector, AShortOutputTakesNoMoreThanTheFirstCapacity) {
  ScriptedSource source(pattern(OutputCollector::kFirstCapacity - 100), 0);
  OutputCollector collector;
  collector.drain(source);
  EXPECT_LE(collector.take().capacity(), OutputCollector::kFirstCapacity);
}

TEST(OutputCollector, TheReserveIsNeitherMovedNorCopiedOnceTaken) {
  const std::string bytes = pattern(9u << 20);
  ScriptedSource source(bytes, 0);
  OutputCollector collector(16u << 20);
  // Past the first capacity the bytes land in the reserve; from then on its
  // address stays the same up to the end, and take() hands that buffer over.
  while (collector.size() <= OutputCollector::kFirstCapacity)
    ASSERT_TRUE(collector.read_once(source));
  const char* reserve = collector.data();
  collector.drain(source);
  EXPECT_EQ(collector.data(), reserve);
  const std::string got = collector.take();
  EXPECT_EQ(got.data(), reserve);
  EXPECT_GE(got.capacity(), std::size_t{16} << 20);
  EXPECT_TRUE(got == bytes);
}

TEST(OutputCollector, WithoutAReserveTheBufferAtLeastDoublesAtEveryMove) {
  // 9 MiB from the first 64 KiB: each move goes to at least twice the room
  // before it (a smaller step would copy the whole output again and again),
  // so there are no more than eight.
  const std::string bytes = pattern(9u << 20);
  ScriptedSource source(bytes, 4096);
  OutputCollector collector(0);
  const char* data = nullptr;
  std::size_t capacity = 0;
  int moves = 0;
  while (collector.read_once(source)) {
    if (collector.data() == data) continue;
    if (capacity >= OutputCollector::kFirstCapacity) {
      EXPECT_GE(collector.capacity(), 2 * capacity);
      ++moves;
    }
    data = collector.data();
    capacity = collector.capacity();
  }
  EXPECT_FALSE(collector.error());
  EXPECT_LE(moves, 8);
  EXPECT_GE(moves, 7);
  EXPECT_TRUE(collector.take() == bytes);
}

TEST(OutputCollector, TheReserveComesFromTheOs) {
  // Only the pages written are to cost anything: a large reservation where
  // the OS backs memory lazily, none where its heap commits what it hands out.
  OutputCollector collector;
  ScriptedSource source(pattern(3 * OutputCollector::kFirstCapacity), 0);
  collector.drain(source);
  const std::size_t capacity = collector.capacity();
  if (lazy_reserve_size() == 0) {
    EXPECT_LE(capacity, 4 * OutputCollector::kFirstCapacity);
  } else {
    EXPECT_GE(capacity, lazy_reserve_size());
  }
}

TEST(OutputCollector, AFailedReadEndsTheStreamWithItsError) {
  ScriptedSource source(pattern(200000), 4096);
  source.fail_after = 100000;
  OutputCollector collector;
  collector.drain(source);
  ASSERT_TRUE(collector.error());
  EXPECT_EQ(collector.error()->debug(), R"(Error { kind: BrokenPipe, message: "scripted" })");
  // A failed stream stays failed: no further read reaches the source.
  const std::size_t reads = source.reads;
  EXPECT_FALSE(collector.read_once(source));
  EXPECT_EQ(source.reads, reads);
}

}  // namespace
}  // namespace platform::internal
