/*
 * Checks how colour and plain text reach the output through the terminal backends, the deferred
 * open, write_colored and BatchWriter, with no real terminal involved. Backend tests pass a
 * LoggingSink and, where a console is needed, a FakeConsole that share one EventLog; comparing
 * that log shows both the bytes and the order of writes, flushes, console queries and attribute
 * changes. The log is held by shared_ptr because the writer under test takes ownership of the sink
 * and console, while the test still has to read what they recorded. BatchWriter and write_colored
 * are mostly tested on a BufferWriter, which shows colour operations as readable marks such as {fg
 * 2} and can be told to fail.
 */
#include "runner/term/terminal_writer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/term/color_decision.hpp"
#include "runner/term/console_backend.hpp"
#include "runner/term/term_test_support.hpp"
#include "runner/term/terminal_open.hpp"
#include "runner/term/terminfo_backend.hpp"
#include "runner/term/test_doubles.hpp"

namespace runner {
namespace {

using test::map_env;
using ::testing::ElementsAre;

// Events of the fake console and the sink in one log, so that tests see the
// order of flushes, writes and attribute changes.
struct EventLog {
  std::vector<std::string> events;
  // Holds written bytes only, joined together; flushes and console calls leave no trace here, so
  // compare events when order or call boundaries matter.
  std::string text;
};

// Logs every write as one event and also appends its bytes to the joined text, so a test can tell
// two short writes from one long one.
class LoggingSink : public ByteSink {
 public:
  explicit LoggingSink(std::shared_ptr<EventLog> log) : log_(std::move(log)) {}
  platform::Status<> write(std::string_view bytes) override {
    log_->events.push_back("write " + std::string(bytes));
    log_->text.append(bytes);
    return {};
  }
  platform::Status<> flush() override {
    log_->events.push_back("flush");
    return {};
  }

 private:
  std::shared_ptr<EventLog> log_;
};

// Answers every query with the start value: set_attributes logs the request but does not change
// what attributes() returns. A start of nullopt plays a console whose query fails.
class FakeConsole : public Console {
 public:
  FakeConsole(std::shared_ptr<EventLog> log, std::optional<std::uint16_t> start)
      : log_(std::move(log)), attributes_(start) {}
  std::optional<std::uint16_t> attributes() override {
    log_->events.push_back("query");
    return attributes_;
  }
  void set_attributes(std::uint16_t attributes) override {
    // Attributes are logged in decimal, so 0x1E appears as "set 30".
    log_->events.push_back("set " + std::to_string(attributes));
  }

 private:
  std::shared_ptr<EventLog> log_;
  std::optional<std::uint16_t> attributes_;
};

TerminalDescription description_with(std::map<std::string, std::string, std::less<>> strings,
                                     std::optional<std::uint32_t> colors) {
  TerminalDescription d;
  d.strings = std::move(strings);
  // With nullopt the description has no "colors" entry at all, which is different from an entry of
  // 0.
  if (colors) d.numbers.emplace("colors", *colors);
  return d;
}

struct TerminfoFixture {
  // Must stay declared before backend: members are initialised in declaration order, and the
  // initialiser of backend copies this pointer into the sink.
  std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
  std::unique_ptr<TerminfoBackend> backend;
  explicit TerminfoFixture(TerminalDescription d)
      : backend(
            std::make_unique<TerminfoBackend>(std::move(d), std::make_unique<LoggingSink>(log))) {}
};

// In setaf and setab, %p1 pushes the colour number and %d prints it in decimal, so setaf with
// colour 1 expands to "\x1b[31m".
const std::map<std::string, std::string, std::less<>> kAnsi = {
    {"setaf", "\x1b[3%p1%dm"}, {"setab", "\x1b[4%p1%dm"}, {"sgr0", "\x1b[0m"}};

// Always and Never ignore the other two inputs in the cases listed. Auto gives colour only when
// the output is a terminal and no_capture is false; either condition failing turns it off.
TEST(ColorDecision, Table) {
  struct Case {
    ColorMode mode;
    bool no_capture;
    bool terminal;
    bool expected;
  };
  const Case cases[] = {
      {ColorMode::Always, false, false, true}, {ColorMode::Always, true, false, true},
      {ColorMode::Never, false, true, false},  {ColorMode::Never, true, true, false},
      {ColorMode::Auto, false, true, true},    {ColorMode::Auto, true, true, false},
      {ColorMode::Auto, false, false, false},  {ColorMode::Auto, true, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(color_enabled(c.mode, c.no_capture, c.terminal), c.expected)
        << static_cast<int>(c.mode) << c.no_capture << c.terminal;
  }
}

// With 8 colours, bright red 9 is reduced by 8 to plain red 1 and still counts as applied. Colour
// 16 reports false, which is a successful result and not an error.
TEST(TerminfoBackend, BrightColoursFallBackToPlainOnEightColourTerminals) {
  TerminfoFixture eight(description_with(kAnsi, 8));
  EXPECT_EQ(eight.backend->colors(), 8u);
  auto applied = eight.backend->set_foreground(9);
  ASSERT_TRUE(applied.ok());
  EXPECT_TRUE(applied.value());
  EXPECT_EQ(eight.log->text, "\x1b[31m");
  // 16 and above have no plain variant: nothing is written.
  auto beyond = eight.backend->set_foreground(16);
  ASSERT_TRUE(beyond.ok());
  EXPECT_FALSE(beyond.value());
  EXPECT_EQ(eight.log->text, "\x1b[31m");

  // With 16 colours, 9 and 15 are within range and go through unreduced. The semicolon in setaf
  // keeps the two expansions apart in the joined text, and setab is present because without it the
  // backend reports no colours.
  TerminfoFixture sixteen(
      description_with({{"setaf", "%p1%d;"}, {"setab", "b"}, {"sgr0", "r"}}, 16));
  ASSERT_TRUE(sixteen.backend->set_foreground(9).ok());
  ASSERT_TRUE(sixteen.backend->set_foreground(15).ok());
  EXPECT_EQ(sixteen.log->text, "9;15;");
}

// The description claims 8 colours, yet colors() is 0 because setab is missing, so set_foreground
// writes nothing and returns false. Reset does not depend on the colour count and still sends
// sgr0.
TEST(TerminfoBackend, SetafWithoutSetabHasNoColoursButResetStillWorks) {
  TerminfoFixture f(description_with({{"setaf", "\x1b[3%p1%dm"}, {"sgr0", "\x1b(B\x1b[m"}}, 8));
  EXPECT_EQ(f.backend->colors(), 0u);
  auto applied = f.backend->set_foreground(color::kGreen);
  ASSERT_TRUE(applied.ok());
  EXPECT_FALSE(applied.value());
  EXPECT_EQ(f.log->text, "");
  auto reset = f.backend->reset();
  ASSERT_TRUE(reset.ok());
  EXPECT_TRUE(reset.value());
  EXPECT_EQ(f.log->text, "\x1b(B\x1b[m");
}

TEST(TerminfoBackend, ResetUsesSgr0ThenSgrThenOp) {
  struct Case {
    std::map<std::string, std::string, std::less<>> strings;
    std::string expected;
    bool applied;
  };
  // Each of the first three cases lacks the capabilities preferred before the one expected.
  // Parameters are zero on reset: "B%p9%d" prints the ninth as 0 and gives "B0", and the condition
  // on %p1 in op is false, so its "x" is left out. With none of the three present, reset succeeds
  // with false and writes nothing.
  const std::vector<Case> cases = {
      {{{"sgr0", "A"}, {"sgr", "B%p9%d"}, {"op", "C"}}, "A", true},
      {{{"sgr", "B%p9%d"}, {"op", "C"}}, "B0", true},
      {{{"op", "C%?%p1%tx%;"}}, "C", true},
      {{{"setaf", "x"}}, "", false},
  };
  for (const Case& c : cases) {
    TerminfoFixture f(description_with(c.strings, 8));
    auto reset = f.backend->reset();
    ASSERT_TRUE(reset.ok());
    EXPECT_EQ(reset.value(), c.applied);
    EXPECT_EQ(f.log->text, c.expected);
  }
}

// "%p1%s" pushes a number where a string is wanted, and "%d" finds nothing pushed. Both must
// surface as errors, not as a false result, and the empty text shows that expansion fails before
// any byte reaches the sink.
TEST(TerminfoBackend, ExpansionErrorsAreInvalidData) {
  TerminfoFixture f(description_with({{"setaf", "%p1%s"}, {"setab", "b"}, {"sgr0", "%d"}}, 8));
  auto applied = f.backend->set_foreground(color::kRed);
  ASSERT_FALSE(applied.ok());
  EXPECT_EQ(applied.error().kind(), platform::ErrorKind::InvalidData);
  EXPECT_EQ(applied.error().message(), "non-number on stack with %s");
  auto reset = f.backend->reset();
  ASSERT_FALSE(reset.ok());
  EXPECT_EQ(reset.error().kind(), platform::ErrorKind::InvalidData);
  EXPECT_EQ(reset.error().message(), "stack is empty");
  EXPECT_EQ(f.log->text, "");
}

TEST(ConsoleBackend, TranslatesColoursBothWays) {
  // Colour numbers (red = 1, blue = 4) against console bits (red = 4,
  // blue = 1), with the intensity bit for the bright variants.
  const std::uint16_t expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  // Red and blue trade places while green and intensity keep theirs: yellow 3 = 1 + 2 becomes 6 =
  // 4 + 2, and bright red 9 = 1 + 8 becomes 12 = 4 + 8. Checking the inverse on the same pairs
  // keeps the two functions in step.
  for (TerminalColor c = 0; c < 16; ++c) {
    EXPECT_EQ(console_bits(c), expected[c]) << c;
    EXPECT_EQ(color_from_console_bits(expected[c]), c) << c;
  }
}

TEST(ConsoleBackend, ResetRestoresTheAttributesReadAtOpening) {
  auto log = std::make_shared<EventLog>();
  // Bright yellow (console bits 6 + 8) on blue (console bit 1).
  const std::uint16_t start = 0x1E;
  ConsoleBackend console(std::make_unique<LoggingSink>(log),
                         std::make_unique<FakeConsole>(log, start));
  ASSERT_TRUE(console.write("a ").ok());
  ASSERT_TRUE(console.set_foreground(color::kGreen).ok());
  ASSERT_TRUE(console.write("green").ok());
  auto reset = console.reset();
  ASSERT_TRUE(reset.ok());
  EXPECT_TRUE(reset.value());
  ASSERT_TRUE(console.write(" word").ok());
  // The query comes before the first write, so the attributes are read at construction. Green on
  // the kept blue background is 16 + 2 = 18; the old intensity bit goes with the old foreground.
  // Reset puts back 0x1E = 30. A flush comes before each change so that text already written is
  // out under the attributes it was meant for.
  EXPECT_THAT(log->events, ElementsAre("query", "write a ", "flush", "set 18", "write green",
                                       "flush", "set 30", "write  word"));
  EXPECT_EQ(log->text, "a green word");  // the bytes themselves stay plain
}

TEST(ConsoleBackend, DefaultsToWhiteOnBlackWhenTheQueryFails) {
  auto log = std::make_shared<EventLog>();
  ConsoleBackend console(std::make_unique<LoggingSink>(log),
                         std::make_unique<FakeConsole>(log, std::nullopt));
  auto applied = console.set_foreground(9);  // bright red
  ASSERT_TRUE(applied.ok());
  EXPECT_TRUE(applied.value());
  ASSERT_TRUE(console.reset().ok());
  // Without a known start the backend assumes 7, white on black: bright red is then 4 + 8 = 12
  // with background 0, and reset returns to 7.
  EXPECT_THAT(log->events, ElementsAre("query", "flush", "set 12", "flush", "set 7"));
}

// TERM must be set but not found, and MSYSCON must name mintty, for the built-in description to be
// used. The supplied console is then ignored, hence no "query" among the events. The sequences are
// ordinary writes to the sink, and the one flush is the final one of write_colored.
TEST(OpenTerminal, MinttyBuiltInWhenTermIsNotFound) {
  auto log = std::make_shared<EventLog>();
  auto writer = open_terminal_with(map_env({{"TERM", "no-such-terminal"},
                                            {"TERMINFO_DIRS", "no-such-dir"},
                                            {"MSYSCON", "mintty.exe"}}),
                                   std::make_unique<LoggingSink>(log),
                                   std::make_unique<FakeConsole>(log, 0x07));
  ASSERT_NE(dynamic_cast<TerminfoBackend*>(writer.get()), nullptr);
  ASSERT_TRUE(write_colored(*writer, true, "ok", color::kGreen).ok());
  EXPECT_EQ(log->text, "\x1b[32mok\x1b[0m");
  EXPECT_THAT(log->events, ElementsAre("write \x1b[32m", "write ok", "write \x1b[0m", "flush"));
}

// MSYSCON alone is not enough: with TERM unset no description is loaded, so the console backend is
// chosen. Of the three flushes, two come before the attribute changes and the last is from
// write_colored.
TEST(OpenTerminal, ConsoleBackendWithoutTerm) {
  auto log = std::make_shared<EventLog>();
  auto writer =
      open_terminal_with(map_env({{"MSYSCON", "mintty.exe"}}), std::make_unique<LoggingSink>(log),
                         std::make_unique<FakeConsole>(log, 0x07));
  ASSERT_NE(dynamic_cast<ConsoleBackend*>(writer.get()), nullptr);
  ASSERT_TRUE(write_colored(*writer, true, "FAILED", color::kRed).ok());
  EXPECT_EQ(log->text, "FAILED");
  EXPECT_THAT(log->events,
              ElementsAre("query", "flush", "set 4", "write FAILED", "flush", "set 7", "flush"));
}

// An EnvReader that records every setting asked for.
EnvReader recording_env(std::shared_ptr<std::vector<std::string>> asked,
                        std::map<std::string, std::optional<std::string>> settings) {
  // The reader captures the shared list, so the test can still inspect it after the reader has
  // been moved into the writer.
  return [asked, inner = map_env(std::move(settings))](std::string_view name) {
    asked->push_back(std::string(name));
    return inner(name);
  };
}

TEST(OpenTerminalDeferred, TextWithoutColourNeverLooksUpTheTerminal) {
  auto log = std::make_shared<EventLog>();
  auto asked = std::make_shared<std::vector<std::string>>();
  auto writer = open_terminal_deferred(
      recording_env(asked, {{"TERM", "no-such-terminal"}, {"MSYSCON", "mintty.exe"}}),
      std::make_unique<LoggingSink>(log), std::make_unique<FakeConsole>(log, 0x07));
  ASSERT_TRUE(write_colored(*writer, false, "ok", color::kGreen).ok());
  ASSERT_TRUE(writer->write("\n").ok());
  // No "query" here and no setting asked for below: neither half of the backend choice took place.
  // The flush belongs to write_colored; the bare write of the newline adds none.
  EXPECT_THAT(log->events, ElementsAre("write ok", "flush", "write \n"));
  EXPECT_TRUE(asked->empty());
}

TEST(OpenTerminalDeferred, FirstColourChoosesTheBackendAndKeepsTheOrder) {
  // A description is found (the built-in mintty one): colour as sequences.
  auto log = std::make_shared<EventLog>();
  auto asked = std::make_shared<std::vector<std::string>>();
  auto writer = open_terminal_deferred(recording_env(asked, {{"TERM", "no-such-terminal"},
                                                             {"TERMINFO_DIRS", "no-such-dir"},
                                                             {"MSYSCON", "mintty.exe"}}),
                                       std::make_unique<LoggingSink>(log),
                                       std::make_unique<FakeConsole>(log, 0x07));
  // Goes straight to the sink, which is later moved into the chosen backend; that is why this text
  // precedes the first sequence in the same log.
  ASSERT_TRUE(writer->write("test a ... ").ok());
  EXPECT_TRUE(asked->empty());
  ASSERT_TRUE(write_colored(*writer, true, "ok", color::kGreen).ok());
  ASSERT_TRUE(write_colored(*writer, true, "ok", color::kGreen).ok());
  EXPECT_FALSE(asked->empty());
  EXPECT_EQ(log->text, "test a ... \x1b[32mok\x1b[0m\x1b[32mok\x1b[0m");

  // No description: the console is queried once, at the first colour.
  auto console_log = std::make_shared<EventLog>();
  auto console_writer = open_terminal_deferred(map_env({{"MSYSCON", "mintty.exe"}}),
                                               std::make_unique<LoggingSink>(console_log),
                                               std::make_unique<FakeConsole>(console_log, 0x07));
  ASSERT_TRUE(console_writer->write("x ").ok());
  ASSERT_TRUE(write_colored(*console_writer, true, "FAILED", color::kRed).ok());
  // "write x " comes before "query", unlike with open_terminal_with, where the console is queried
  // before any text is written.
  EXPECT_THAT(console_log->events, ElementsAre("write x ", "query", "flush", "set 4",
                                               "write FAILED", "flush", "set 7", "flush"));
}

// flush() leaves the text pending. In write_colored, set_foreground first releases "test a ... "
// and reset first releases "ok", so the marks land around the word; the newline written afterwards
// waits for the explicit release.
TEST(BatchWriter, GathersTextUntilReleasedAndReleasesBeforeColour) {
  BufferWriter out;
  BatchWriter batch(out);
  ASSERT_TRUE(batch.write("test a ... ").ok());
  ASSERT_TRUE(batch.flush().ok());
  EXPECT_EQ(out.text(), "");
  ASSERT_TRUE(write_colored(batch, true, "ok", color::kGreen).ok());
  ASSERT_TRUE(batch.write("\n").ok());
  EXPECT_EQ(out.text(), "test a ... {fg 2}ok{reset}");
  ASSERT_TRUE(batch.release().ok());
  EXPECT_EQ(out.text(), "test a ... {fg 2}ok{reset}\n");
  EXPECT_EQ(batch.pending(), 0u);

  // Without colour: one write for all of it.
  BufferWriter plain;
  BatchWriter plain_batch(plain);
  ASSERT_TRUE(write_colored(plain_batch, false, "ok", color::kGreen).ok());
  ASSERT_TRUE(plain_batch.write("\n").ok());
  ASSERT_TRUE(plain_batch.release().ok());
  ASSERT_TRUE(plain_batch.release().ok());  // nothing left: no write
  EXPECT_EQ(plain.text(), "ok\n");
  EXPECT_EQ(plain.writes(), 1u);
}

// A limit of 0 makes the very first write fail. release() empties the pending text before it
// writes, so pending() is 0 even on failure and a later release cannot send "lost" again.
TEST(BatchWriter, AFailedReleaseReportsTheErrorAndDropsTheText) {
  BufferWriter out;
  out.fail_after(0);
  BatchWriter batch(out);
  ASSERT_TRUE(batch.write("lost").ok());
  platform::Status<> released = batch.release();
  ASSERT_FALSE(released.ok());
  EXPECT_EQ(released.error().kind(), platform::ErrorKind::BrokenPipe);
  EXPECT_EQ(batch.pending(), 0u);
}

// The flush at the end happens exactly once with or without colour.
TEST(WriteColored, ColourOperationsOnlyWhenEnabled) {
  BufferWriter on;
  ASSERT_TRUE(write_colored(on, true, "ok", color::kGreen).ok());
  EXPECT_EQ(on.text(), "{fg 2}ok{reset}");
  EXPECT_EQ(on.flushes(), 1u);
  BufferWriter off;
  ASSERT_TRUE(write_colored(off, false, "ok", color::kGreen).ok());
  EXPECT_EQ(off.text(), "ok");
  EXPECT_EQ(off.flushes(), 1u);
}

// "%l" wants a string but gets the colour number, so set_foreground fails and write_colored
// returns before writing the word.
TEST(WriteColored, StopsAtTheFirstError) {
  TerminfoFixture f(description_with({{"setaf", "%p1%l"}, {"setab", "b"}, {"sgr0", "r"}}, 8));
  auto written = write_colored(*f.backend, true, "ok", color::kGreen);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message(), "a non-str was used with %l");
  EXPECT_TRUE(f.log->events.empty());
  // Without colour the broken capability is never expanded.
  ASSERT_TRUE(write_colored(*f.backend, false, "ok", color::kGreen).ok());
  EXPECT_EQ(f.log->text, "ok");

  BufferWriter broken;
  // The limit counts writes, not colour operations: the {fg 2} mark is still recorded, and the
  // word is the first thing to fail.
  broken.fail_after(0);
  auto failed = write_colored(broken, true, "ok", color::kGreen);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind(), platform::ErrorKind::BrokenPipe);
  EXPECT_EQ(broken.text(), "{fg 2}");  // no reset, no flush after the failed write
  EXPECT_EQ(broken.flushes(), 0u);
}

// Once the limit of 2 is used up, failure lasts: "c" and "d" both fail, and neither is stored or
// counted in writes().
TEST(BufferWriter, FailsFromTheWriteAfterTheLimitOn) {
  BufferWriter writer;
  writer.fail_after(2);
  EXPECT_TRUE(writer.write("a").ok());
  EXPECT_TRUE(writer.write("b").ok());
  EXPECT_FALSE(writer.write("c").ok());
  EXPECT_FALSE(writer.write("d").ok());
  EXPECT_EQ(writer.text(), "ab");
  EXPECT_EQ(writer.writes(), 2u);
}

}  // namespace
}  // namespace runner
