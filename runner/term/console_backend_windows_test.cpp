// ConsoleBackend against the real console API. Where standard output is a
// console (a Wine or Windows console) the attributes really change and come
// back; where it is a pipe or file the calls fail silently and the text is
// written unchanged.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "runner/term/console_backend.hpp"
#include "runner/term/test_doubles.hpp"

namespace runner {
namespace {

TEST(SystemConsole, ColourAndResetOnTheRealConsole) {
  SystemConsole probe;
  const std::optional<std::uint16_t> before = probe.attributes();
  std::printf("[ console  ] standard output is %s\n", before ? "a console" : "not a console");
  auto sink = std::make_unique<StringSink>();
  StringSink* text = sink.get();
  ConsoleBackend console(std::move(sink), std::make_unique<SystemConsole>());

  auto applied = console.set_foreground(color::kGreen);
  ASSERT_TRUE(applied.ok());
  EXPECT_TRUE(applied.value());
  ASSERT_TRUE(console.write("green").ok());
  if (before) {
    // Green (console bit 2) on the background that was there.
    EXPECT_EQ(probe.attributes().value_or(0) & 0xFF, (*before & 0xF0) | 0x2);
  }
  auto reset = console.reset();
  ASSERT_TRUE(reset.ok());
  EXPECT_TRUE(reset.value());
  if (before) {
    EXPECT_EQ(probe.attributes().value_or(0) & 0xFF, *before & 0xFF);
  } else {
    EXPECT_FALSE(probe.attributes().has_value());
  }
  EXPECT_EQ(text->text(), "green");
  EXPECT_EQ(text->flushes(), 2u);  // one before each attribute change
}

}  // namespace
}  // namespace runner
