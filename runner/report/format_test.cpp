/*
 * Checks the exact text of the number and log line formats, mostly with tables of inputs and
 * expected strings. The duration tables cover rounding and shortest digits, and the plain decimal
 * test also parses its output back to the same double. The log line tests build descriptors with
 * the shared helpers and compare complete lines, line feed included.
 */
#include "runner/report/format.hpp"

#include <gtest/gtest.h>

#include <charconv>

#include "runner/report/test_support.hpp"

namespace runner {
namespace {

using namespace std::chrono_literals;
using namespace test_support;

TEST(FixedSeconds, RoundsTheSecondsToTheGivenDecimals) {
  struct Case {
    Duration d;
    int decimals;
    const char* expected;
  };
  // The cases sit on rounding edges. 1234567ns is 0.001234567 s and drops to "0.001", while 2.9996
  // s at two decimals carries through both nines to "3.00". The longer durations show that seconds
  // are never split into minutes or hours.
  const Case cases[] = {
      {0ns, 2, "0.00"},          {0ns, 3, "0.000"},        {250ms, 3, "0.250"},
      {4ms, 3, "0.004"},         {841234500ns, 2, "0.84"}, {1234567ns, 3, "0.001"},
      {1500000ns, 3, "0.002"},    // 0.0015 is stored a little above the half
      {2999600000ns, 2, "3.00"},  // rounding carries into the whole seconds
      {61s + 5ms, 3, "61.005"},  {3723s, 2, "3723.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fixed_seconds(c.d, c.decimals), c.expected) << c.d.count();
  }
  // The two wrappers differ only in precision: three decimals for a check, two for a run.
  EXPECT_EQ(check_time_text(250ms), "0.250s");
  EXPECT_EQ(run_time_text(841234500ns), "0.84s");
}

TEST(PlainSeconds, IsTheShortestPlainDecimal) {
  struct Case {
    Duration d;
    const char* expected;
  };
  // The last case joins a whole second and a single nanosecond, so it would expose noise digits
  // from adding the two parts as doubles.
  const Case cases[] = {
      {0ns, "0"},
      {1s, "1"},
      {250ms, "0.25"},
      {2s, "2"},
      {1ns, "0.000000001"},
      {123456ms, "123.456"},
      {841234500ns, "0.8412345"},
      {412755us, "0.412755"},
      {100000s, "100000"},
      {1s + 1ns, "1.000000001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plain_seconds(c.d), c.expected) << c.d.count();
  }
}

TEST(PlainDecimal, NeverWritesAnExponent) {
  struct Case {
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {0.0, "0"},
      {1e21, "1000000000000000000000"},
      {1.5e-7, "0.00000015"},
      {123456.789, "123456.789"},
      {-0.5, "-0.5"},
      {5e-324, nullptr},  // smallest subnormal: round trip only
      {12.0, "12"},
      {0.1, "0.1"},
  };
  for (const Case& c : cases) {
    const std::string text = plain_decimal(c.value);
    // A plus sign is searched for as well, since it could only come from an exponent.
    EXPECT_EQ(text.find_first_of("eE+"), std::string::npos) << text;
    // Starts at a value no case uses. from_chars leaves it untouched when it cannot parse, so
    // unreadable text fails the comparison below.
    double read_back = -1;
    std::from_chars(text.data(), text.data() + text.size(), read_back);
    EXPECT_EQ(read_back, c.value) << text;
    // A null expectation skips the exact comparison; the subnormal's text runs to more than 300
    // decimals, so only its round trip is checked.
    if (c.expected != nullptr) {
      EXPECT_EQ(text, c.expected);
    }
  }
}

TEST(BenchSamplesText, RoundsToWholeNanosecondsAndAddsThroughput) {
  // 1234.4 rounds down and 55.6 rounds up, so truncation would fail here. The zero throughput
  // leaves out the MiB/s part, and the next case brings it in.
  EXPECT_EQ(bench_samples_text({0, 1234.4, 55.6, 0}), "median 1234 ns/iter, spread 56 ns");
  EXPECT_EQ(bench_samples_text({0, 10, 0, 12}), "median 10 ns/iter, spread 0 ns, 12 MiB/s");
}

TEST(LogLine, NamesTheResultAndTheCheck) {
  const auto plain = make_check("first");
  const auto ignored = test_support::make_ignored("second");
  const auto ignored_why = test_support::make_ignored("third", "slow \"tool\"");
  struct Case {
    const check::CheckDescriptor* check;
    CheckOutcome outcome;
    std::optional<Duration> time;
    const char* expected;
  };
  // The text after the colon has two sources: a failure's message comes from the outcome, an
  // ignore reason from the descriptor. Quotes pass through unescaped, and the measured case shows
  // the samples text standing where the outcome word would be.
  const Case cases[] = {
      {&plain, CheckOutcome::passed(), std::nullopt, "ok first\n"},
      {&plain, CheckOutcome::passed(), 250ms, "ok first <0.250s>\n"},
      {&plain, CheckOutcome::failed(), 1500ms, "failed first <1.500s>\n"},
      {&plain, CheckOutcome::failed_with("test did not panic as expected"), std::nullopt,
       "failed: test did not panic as expected first\n"},
      {&ignored, CheckOutcome::ignored(), std::nullopt, "ignored second\n"},
      {&ignored_why, CheckOutcome::ignored(), std::nullopt, "ignored: slow \"tool\" third\n"},
      {&plain, CheckOutcome::time_limit_exceeded(), 1s,
       "failed (time limit exceeded) first <1.000s>\n"},
      {&plain, CheckOutcome::measured({0, 7, 1, 0}), std::nullopt,
       "median 7 ns/iter, spread 1 ns first\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(log_line(*c.check, c.outcome, c.time), c.expected);
  }
}

TEST(LogLine, BenchmarkNamesAreNotFilled) {
  // A one-letter benchmark name would show any padding at once, as name_prefix adds on the
  // console.
  const auto bench = test_support::make_bench("b");
  EXPECT_EQ(listing_log_line(bench, "benchmark"), "benchmark b\n");
  EXPECT_EQ(listing_log_line(make_check("lint_x"), "test"), "test lint_x\n");
}

}  // namespace
}  // namespace runner
