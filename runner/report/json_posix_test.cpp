// The event lines read back with an independent JSON parser (a host header,
// so this runs on Linux only).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "runner/report/json.hpp"
#include "runner/report/test_support.hpp"
#include "runner/term/test_doubles.hpp"

namespace runner {
namespace {

using namespace std::chrono_literals;
using namespace test_support;

// Nine events are written and each line is parsed again, so a wrong escape shows up as a parse
// error or as a different text. The indices below follow the order of the calls: 0 and 1 are the
// listing, 2 the run start, 3 the check start, 4 to 7 the results and 8 the finish.
TEST(JsonReportParsed, EveryLineIsAnObjectThatReadsBackTheSameTexts) {
  std::string hostile;
  // The range takes in the line feed, which would cut an event in two for getline if it were
  // written raw.
  for (int b = 1; b < 0x80; ++b) hostile += static_cast<char>(b);
  hostile += "/\xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\xA2";

  BufferWriter out;
  JsonReport report(out);
  Driver run(report);
  const auto odd = make_check(hostile);
  const auto ignored = make_ignored("ig", "quote \" back \\ tab \t");
  const auto bench = make_bench("b");
  run.state.show_output = true;
  ASSERT_TRUE(report.on_listing_start().ok());
  ASSERT_TRUE(report.on_check_listed(odd, "test").ok());
  run.start(4, 7);
  run.check_start(odd);
  run.result(odd, CheckOutcome::passed(), hostile + "\xFF\n", 123456ms);
  run.result(odd, CheckOutcome::failed_with(hostile), hostile, 1ns);
  run.result(ignored, CheckOutcome::ignored());
  run.result(bench, CheckOutcome::measured({1, 2.5, 0.125, 9}));
  run.finish(5s + 1ns);

  std::istringstream lines(out.text());
  std::string line;
  std::vector<nlohmann::json> events;
  while (std::getline(lines, line)) {
    const nlohmann::json event = nlohmann::json::parse(line);  // throws on a malformed line
    ASSERT_TRUE(event.is_object()) << line;
    // With position 0, rfind can match at the start of the line only, so this is a prefix test.
    EXPECT_EQ(line.rfind("{ \"type\": ", 0), 0u) << line;
    events.push_back(event);
  }
  ASSERT_EQ(events.size(), 9u);
  EXPECT_EQ(events[1]["name"], hostile);
  EXPECT_EQ(events[2]["shuffle_seed"], 7);
  EXPECT_EQ(events[3]["name"], hostile);
  // The stray byte 0xFF comes back as U+FFFD (EF BF BD), because JSON text has to be valid UTF-8.
  EXPECT_EQ(events[4]["stdout"], hostile + "\xEF\xBF\xBD\n");
  EXPECT_DOUBLE_EQ(events[4]["exec_time"].get<double>(), 123.456);
  EXPECT_EQ(events[5]["message"], hostile);
  EXPECT_EQ(events[5]["exec_time"].get<double>(), 1e-9);
  EXPECT_EQ(events[6]["message"], "quote \" back \\ tab \t");
  EXPECT_EQ(events[7]["median"].get<double>(), 2.5);
  EXPECT_EQ(events[7]["mib_per_second"], 9);
  EXPECT_EQ(events[8]["exec_time"].get<double>(), 5.000000001);
  // One failed result among the four is enough to fail the suite.
  EXPECT_EQ(events[8]["event"], "failed");
}

}  // namespace
}  // namespace runner
