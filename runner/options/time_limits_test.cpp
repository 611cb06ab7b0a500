/*
 * Tests the parser by its returned value or exact message, then read_time_limits through a FakeEnv
 * that records which names are read. In the last test a malformed setting surfaces as a thrown
 * check::CheckFailure, so the message, the report and the location can be compared.
 */
#include "runner/options/time_limits.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "runner/options/test_support.hpp"
#include "zelvane/check/failure.hpp"

namespace runner {
namespace {

using std::chrono::milliseconds;
using test_support::FakeEnv;
using test_support::QuietFailures;

// Covers a leading plus sign, equal parts, which pass because the order test rejects only warn
// above critical, and zero for both.
TEST(ParseTimeThreshold, AcceptedValues) {
  struct Case {
    std::string value;
    milliseconds warn;
    milliseconds critical;
  };
  const std::vector<Case> cases = {
      {"200,400", milliseconds(200), milliseconds(400)},
      {"+200,+400", milliseconds(200), milliseconds(400)},
      {"100,100", milliseconds(100), milliseconds(100)},
      {"0,0", milliseconds(0), milliseconds(0)},
      {"0,18446744", milliseconds(0), milliseconds(18446744)},
  };
  for (const auto& c : cases) {
    auto parsed = parse_time_threshold("CHECK_TIME_UNIT", c.value);
    ASSERT_TRUE(parsed.ok()) << c.value << ": " << parsed.error();
    EXPECT_EQ(parsed.value().warn, c.warn) << c.value;
    EXPECT_EQ(parsed.value().critical, c.critical) << c.value;
  }
}

// 18446744073709551615 is the largest unsigned 64-bit count, so it still parses and is then capped
// by to_duration; one more fails in parse_u64, as a case in the next test shows.
TEST(ParseTimeThreshold, HugeMillisecondCountsAreHeldAtTheLargestDuration) {
  auto parsed = parse_time_threshold("CHECK_TIME_UNIT", "1000,18446744073709551615");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value().warn, milliseconds(1000));
  EXPECT_EQ(parsed.value().critical, Duration::max());
}

// The messages quote the rejected part with its spaces: "200, 400" reports " 400", and "200 ,400"
// reports "200 ". An empty part leaves nothing after the prefix.
TEST(ParseTimeThreshold, Failures) {
  const std::string comma =
      "Duration variable CHECK_TIME_INTEGRATION expected to have 2 numbers separated by comma, "
      "but got ";
  const std::string number =
      "Duration value in variable CHECK_TIME_INTEGRATION is expected to be a number, but got ";
  const std::string order = "Test execution warn time should be less or equal to the critical time";
  struct Case {
    std::string value;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"200;400", comma + "200;400"},
      {"", comma},
      {"500", comma + "500"},
      {"200, 400", number + " 400"},
      {"200 ,400", number + "200 "},
      {",400", number},
      {"200,", number},
      {"1,2,3", number + "2,3"},
      {"-1,5", number + "-1"},
      {"x,y", number + "x"},  // the warn part is tested first
      {"5,y", number + "y"},
      {"1,18446744073709551616", number + "18446744073709551616"},
      {"500,100", order},
      {"101,100", order},
  };
  for (const auto& c : cases) {
    auto parsed = parse_time_threshold("CHECK_TIME_INTEGRATION", c.value);
    ASSERT_FALSE(parsed.ok()) << c.value;
    EXPECT_EQ(parsed.error(), c.message) << c.value;
  }
}

TEST(ReadTimeLimits, DefaultsAndSettingsInOrder) {
  FakeEnv env;
  env.set("CHECK_TIME_INTEGRATION", "200,400");
  env.set_not_text("CHECK_TIME_DOCTEST");  // counts as absent
  const TimeLimitOptions limits = read_time_limits(true, env.reader());
  EXPECT_TRUE(limits.fail_on_excess);
  // Unit has no entry and doc has one that is not text, so both keep the defaults of
  // TimeLimitOptions: 50 and 100 ms, 500 and 1000 ms.
  EXPECT_EQ(limits.unit.warn, milliseconds(50));
  EXPECT_EQ(limits.unit.critical, milliseconds(100));
  EXPECT_EQ(limits.integration.warn, milliseconds(200));
  EXPECT_EQ(limits.integration.critical, milliseconds(400));
  EXPECT_EQ(limits.doc.warn, milliseconds(500));
  EXPECT_EQ(limits.doc.critical, milliseconds(1000));
  // A name is recorded even when its setting is absent, so this list proves the order and that no
  // setting is read twice.
  EXPECT_EQ(env.reads(), (std::vector<std::string>{"CHECK_TIME_UNIT", "CHECK_TIME_INTEGRATION",
                                                   "CHECK_TIME_DOCTEST"}));

  FakeEnv empty;
  EXPECT_FALSE(read_time_limits(false, empty.reader()).fail_on_excess);
}

TEST(ReadTimeLimits, AMalformedSettingRaisesAFailureReport) {
  struct Case {
    FakeEnv env;
    std::string message;
    // Settings read up to and including the malformed one. With "5" for unit the count is 1, so
    // the bad integration value "x" is not reached and does not show up in the message.
    std::size_t reads;
  };
  std::vector<Case> cases;
  cases.push_back({FakeEnv{{"CHECK_TIME_UNIT", "5"}, {"CHECK_TIME_INTEGRATION", "x"}},
                   "Duration variable CHECK_TIME_UNIT expected to have 2 numbers separated by "
                   "comma, but got 5",
                   1});
  cases.push_back({FakeEnv{{"CHECK_TIME_DOCTEST", "3,2"}},
                   "Test execution warn time should be less or equal to the critical time", 3});
  cases.push_back({FakeEnv{{"CHECK_TIME_INTEGRATION", "+,1"}},
                   "Duration value in variable CHECK_TIME_INTEGRATION is expected to be a "
                   "number, but got +",
                   2});
  for (auto& c : cases) {
    QuietFailures quiet;
    try {
      static_cast<void>(read_time_limits(false, c.env.reader()));
      ADD_FAILURE() << "no failure for: " << c.message;
    } catch (const check::CheckFailure& failure) {
      EXPECT_EQ(failure.message, c.message);
      EXPECT_NE(quiet.report().find(c.message), std::string::npos);
      // The reported path uses the platform's separator, so the expected one is rewritten to match
      // before comparing.
      std::string file = "runner/options/time_limits.cpp";
      for (char& ch : file) {
        if (ch == '/') ch = platform::path_separator();
      }
      EXPECT_EQ(failure.location.file, file);
    }
    EXPECT_EQ(c.env.reads().size(), c.reads) << c.message;
  }
}

}  // namespace
}  // namespace runner
