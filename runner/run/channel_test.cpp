#include "runner/run/channel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace runner {
namespace {

CompletedCheck numbered(CheckId id) {
  CompletedCheck completed;
  completed.id = id;
  completed.captured = "output of " + std::to_string(id);
  return completed;
}

// The channel keeps its waiting results in a vector that it compacts while
// results keep arriving; the order must survive every compaction.
TEST(ResultChannel, ResultsComeOutInTheOrderTheyWereSent) {
  ResultChannel channel;
  CheckId sent = 0;
  CheckId received = 0;
  // Send three, take two, over and over: the queue never drains, so only
  // compaction keeps it small.
  for (int round = 0; round < 500; ++round) {
    for (int i = 0; i < 3; ++i) channel.send(numbered(sent++));
    for (int i = 0; i < 2; ++i) {
      CompletedCheck completed = channel.receive();
      ASSERT_EQ(completed.id, received);
      ASSERT_EQ(completed.captured, "output of " + std::to_string(received));
      ++received;
    }
  }
  while (received < sent) {
    std::optional<CompletedCheck> completed = channel.receive_for(Duration::zero());
    ASSERT_TRUE(completed.has_value());
    ASSERT_EQ(completed->id, received++);
  }
  EXPECT_FALSE(channel.receive_for(Duration::zero()).has_value());
}

TEST(ResultChannel, ReceiveWaitsForASendFromAnotherThread) {
  ResultChannel channel;
  std::thread sender([&] {
    for (CheckId id = 0; id < 100; ++id) channel.send(numbered(id));
  });
  for (CheckId id = 0; id < 100; ++id) EXPECT_EQ(channel.receive().id, id);
  sender.join();
  EXPECT_FALSE(channel.receive_for(std::chrono::milliseconds(1)).has_value());
}

}  // namespace
}  // namespace runner
