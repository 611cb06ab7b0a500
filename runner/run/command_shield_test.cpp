// CommandShield: the order of its lines, flushes and waits, its end on every
// way out, and its token.
#include "runner/run/command_shield.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace runner {
namespace {

// Trace: what a shield did, in order.
struct Trace {
  std::vector<std::string> steps;

  ShieldIo io() {
    ShieldIo io;
    io.err = [this](std::string_view bytes) -> platform::Status<> {
      steps.push_back("err " + std::string(bytes));
      return {};
    };
    io.settle = [this](platform::StdStream written) {
      steps.push_back(written == platform::StdStream::Out ? "settle out" : "settle err");
    };
    io.flush = [this] { steps.push_back("flush"); };
    return io;
  }
};

TEST(CommandShield, StopsBeforeTheRunAndResumesAfterItsFlushedOutput) {
  Trace trace;
  {
    CommandShield shield(trace.io(), "t0k3n");
    ASSERT_TRUE(shield.begin().ok());
    EXPECT_EQ(trace.steps,
              (std::vector<std::string>{"err ::stop-commands::t0k3n\n", "settle err"}));
    ASSERT_TRUE(shield.end("::error::a\n::warning::b\n").ok());
    // Ended once: neither a second end nor the destructor writes again.
    ASSERT_TRUE(shield.end("::error::again\n").ok());
  }
  EXPECT_EQ(trace.steps,
            (std::vector<std::string>{"err ::stop-commands::t0k3n\n", "settle err", "flush",
                                      "settle out", "err ::t0k3n::\n::error::a\n::warning::b\n"}));
}

TEST(CommandShield, EndsOnEveryWayOutAndOnlyAfterItBegan) {
  Trace begun;
  {
    // Left without end(), as when a failure report ends the run.
    CommandShield shield(begun.io(), "tok");
    ASSERT_TRUE(shield.begin().ok());
  }
  EXPECT_EQ(begun.steps, (std::vector<std::string>{"err ::stop-commands::tok\n", "settle err",
                                                   "flush", "settle out", "err ::tok::\n"}));
  Trace never;
  {
    CommandShield shield(never.io(), "tok");
    EXPECT_TRUE(shield.end("::error::x\n").ok());
  }
  EXPECT_TRUE(never.steps.empty());
}

TEST(CommandShield, TokensAreLongHexAndNew) {
  auto a = shield_token();
  auto b = shield_token();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a.value().size(), 32u);
  EXPECT_EQ(a.value().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a.value(), b.value());
}

}  // namespace
}  // namespace runner
