// The pictures of a run from a recorded run: the trace document read back
// by two JSON parsers (tracks per slot, one event per try with its times and
// args, notices, the run's own event) and the HTML page (escaping of check
// output, counts, rows, bars, the policy that admits only the page's script).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "json/reader.hpp"
#include "runner/report/html_report.hpp"
#include "runner/report/run_record.hpp"
#include "runner/report/test_support.hpp"
#include "runner/report/trace.hpp"
#include "testing/run_program.hpp"

namespace runner {
namespace {

using zl_testing::count_of;

using ::testing::HasSubstr;
using ::testing::Not;
using namespace runner::test_support;

const TimePoint kOrigin = TimePoint(std::chrono::seconds(1000));

// FakeRun: results handed to a recorder with chosen slots and start times.
struct FakeRun {
  check::CheckDescriptor pass = make_check("a_passes");
  check::CheckDescriptor fail = make_check("b_fails <img src=x onerror=alert(1)>");
  check::CheckDescriptor flaky = make_check("c_flaky");
  check::CheckDescriptor ignored = make_ignored("d_ignored");
  check::CheckDescriptor slow = make_check("e_slow");
  TimePoint clock = kOrigin;
  RunRecorder recorder{kOrigin, [this] { return clock; }};
  RunState state;

  FakeRun() {
    EXPECT_TRUE(recorder.on_run_start(5, 42).ok());
    // slot 0: a_passes 0..1.5 ms, then c_flaky (two tries 2..3 ms, 3..3.25 ms)
    // slot 1: b_fails 0.1..5.0015 ms (with a notice at 4 ms)
    CompletedCheck passed = result_of(pass, CheckOutcome::passed(), std::nullopt, "out a\n");
    passed.started = kOrigin;
    passed.elapsed = std::chrono::microseconds(1500);
    passed.slot = 0;
    clock = kOrigin + std::chrono::microseconds(4000);
    EXPECT_TRUE(recorder.on_check_timeout(fail).ok());
    CompletedCheck failed = result_of(fail, CheckOutcome::failed_with("boom"), std::nullopt,
                                      "<script>alert(1)</script> ]]> \xff\x01\n");
    failed.started = kOrigin + std::chrono::microseconds(100);
    failed.elapsed = std::chrono::nanoseconds(4'901'500);
    failed.slot = 1;
    CompletedCheck flaked =
        tried(flaky, CheckOutcome::passed(), 2, "second try\n", std::chrono::microseconds(1000));
    flaked.failed_tries[0].started = kOrigin + std::chrono::microseconds(2000);
    flaked.started = kOrigin + std::chrono::microseconds(3000);
    flaked.elapsed = std::chrono::microseconds(250);
    flaked.slot = 0;
    CompletedCheck skipped = result_of(ignored, CheckOutcome::ignored());
    for (CompletedCheck* c : {&passed, &failed, &flaked, &skipped}) {
      EXPECT_TRUE(recorder.on_check_result(*c, state).ok());
      record_result(state, *c->descriptor, c->outcome, c->captured, c->tries);
    }
    clock = kOrigin + std::chrono::microseconds(6000);
    EXPECT_TRUE(recorder.on_run_finish(state).ok());
  }
};

struct TraceEvent {
  std::string name;
  std::string ph;
  int tid;
  double ts;
  double dur;
  nlohmann::json args;
};

std::vector<TraceEvent> events_of(const nlohmann::json& trace) {
  std::vector<TraceEvent> events;
  for (const nlohmann::json& e : trace.at("traceEvents")) {
    events.push_back({e.at("name").get<std::string>(), e.at("ph").get<std::string>(),
                      e.at("tid").get<int>(), e.value("ts", -1.0), e.value("dur", -1.0),
                      e.value("args", nlohmann::json::object())});
  }
  return events;
}

TEST(Trace, TracksEventsAndTimesReadBackByTwoParsers) {
  FakeRun run;
  const std::string text = trace_document(run.recorder.finish(), "trial-checks");

  const nlohmann::json trace = nlohmann::json::parse(text);
  EXPECT_EQ(trace.at("displayTimeUnit"), "ms");
  const std::vector<TraceEvent> events = events_of(trace);

  // The project's reader sees the same events, names and times.
  auto ours = json::parse_json(text);
  ASSERT_TRUE(ours.ok()) << ours.error().message;
  const auto* list = ours.value().member("traceEvents").as_array();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    const json::JsonValue& e = (*list)[i];
    EXPECT_TRUE(e.member("name").equals_text(events[i].name));
    EXPECT_TRUE(e.member("tid").equals_int(events[i].tid));
    // Times are written with three decimals, so both read them as floats.
    for (const auto& [key, value] : {std::pair{"dur", events[i].dur}, {"ts", events[i].ts}}) {
      const double* ours_value = e.member(key).as_float();
      if (value < 0) {
        EXPECT_EQ(ours_value, nullptr) << key;
      } else {
        ASSERT_NE(ours_value, nullptr) << key;
        EXPECT_EQ(*ours_value, value) << key;
      }
    }
  }

  std::map<int, std::string> track_names;
  std::vector<TraceEvent> tries;
  for (const TraceEvent& e : events) {
    if (e.ph == "M" && e.name == "thread_name") track_names[e.tid] = e.args.at("name");
    if (e.ph == "X" && e.tid != 0) tries.push_back(e);
  }
  EXPECT_EQ(track_names, (std::map<int, std::string>{{0, "run"}, {1, "slot 1"}, {2, "slot 2"}}));

  struct Expected {
    std::string name;
    int tid;
    double ts;
    double dur;
    std::string outcome;
    int attempt;
    int of;
  };
  const std::vector<Expected> expected = {
      {"a_passes", 1, 0.0, 1500.0, "passed", 1, 1},
      {std::string(run.fail.name), 2, 100.0, 4901.5, "failed", 1, 1},
      {"c_flaky", 1, 2000.0, 1000.0, "failed", 1, 2},
      {"c_flaky", 1, 3000.0, 250.0, "passed", 2, 2},
  };
  ASSERT_EQ(tries.size(), expected.size()) << text;  // the ignored check ran no try
  for (std::size_t i = 0; i < tries.size(); ++i) {
    EXPECT_EQ(tries[i].name, expected[i].name);
    EXPECT_EQ(tries[i].tid, expected[i].tid);
    EXPECT_DOUBLE_EQ(tries[i].ts, expected[i].ts);
    EXPECT_DOUBLE_EQ(tries[i].dur, expected[i].dur);
    EXPECT_EQ(tries[i].args.at("outcome"), expected[i].outcome);
    EXPECT_EQ(tries[i].args.at("try"), expected[i].attempt);
    EXPECT_EQ(tries[i].args.at("tries"), expected[i].of);
    EXPECT_EQ(tries[i].args.at("location"), "tests/lint.cpp:10");
  }

  // The run on its own track, from 0 to its end; the notice on the slot of
  // the check it names, at its time.
  bool run_seen = false;
  bool notice_seen = false;
  for (const TraceEvent& e : events) {
    if (e.ph == "X" && e.tid == 0) {
      run_seen = true;
      EXPECT_EQ(e.name, "run");
      EXPECT_DOUBLE_EQ(e.ts, 0.0);
      EXPECT_DOUBLE_EQ(e.dur, 6000.0);
      EXPECT_EQ(e.args.at("failed"), 1);
      EXPECT_EQ(e.args.at("passed"), 2);
    }
    if (e.ph == "i") {
      notice_seen = true;
      EXPECT_EQ(e.tid, 2);
      EXPECT_DOUBLE_EQ(e.ts, 4000.0);
      EXPECT_EQ(e.args.at("check"), run.fail.name);
    }
  }
  EXPECT_TRUE(run_seen);
  EXPECT_TRUE(notice_seen);
}

TEST(Trace, NoticeOfACheckThatNeverFinishedIsOnTheRunTrack) {
  const check::CheckDescriptor hangs = make_check("h_hangs");
  TimePoint clock = kOrigin + std::chrono::seconds(60);
  RunRecorder recorder(kOrigin, [&clock] { return clock; });
  ASSERT_TRUE(recorder.on_check_timeout(hangs).ok());
  clock += std::chrono::seconds(1);
  const nlohmann::json trace =
      nlohmann::json::parse(trace_document(recorder.finish(), "p \"quoted\" \xff"));
  int notices = 0;
  for (const TraceEvent& e : events_of(trace)) {
    if (e.ph == "i") {
      ++notices;
      EXPECT_EQ(e.tid, 0);
      EXPECT_DOUBLE_EQ(e.ts, 60'000'000.0);
    }
    if (e.name == "process_name") {
      EXPECT_EQ(e.args.at("name"), "p \"quoted\" \xEF\xBF\xBD");
    }
    if (e.name == "run") {
      EXPECT_DOUBLE_EQ(e.dur, 61'000'000.0);  // the end is when it stopped
    }
  }
  EXPECT_EQ(notices, 1);
}

TEST(Html, EscapeTable) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
      {"a&b\"c'd", "a&amp;b&quot;c&#39;d"},
      {"]]>", "]]&gt;"},
      {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
      {std::string("nul\0bell\x07", 9),
       "nul\xE2\x90\x80"
       "bell\xE2\x90\x87"},
      {"\x7f", "\xE2\x90\xA1"},
      {"bad \xff byte \xC3", "bad \xEF\xBF\xBD byte \xEF\xBF\xBD"},
      {"\xC2\x85", "\xEF\xBF\xBD"},                              // C1 control
      {"\xEF\xBF\xBE\xEF\xB7\x90", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // noncharacters
      {"\xC3\xA4\xF0\x9F\x98\x80", "\xC3\xA4\xF0\x9F\x98\x80"},  // kept
  };
  for (const Case& c : cases) EXPECT_EQ(html_escape(c.in), c.out) << c.in;
}

TEST(Html, PageShowsTheRunAndEscapesEverything) {
  FakeRun run;
  const PageFacts facts{"trial-checks",
                        "host <b>",
                        "2026-12-17 16:07:01 UTC",
                        {{"Retries", "1"}, {"Filters", "<i>x</i>"}}};
  const std::string page = html_document(run.recorder.finish(), facts);

  // Nothing from the run becomes markup.
  EXPECT_THAT(page, Not(HasSubstr("<img")));
  EXPECT_THAT(page, Not(HasSubstr("<i>")));
  EXPECT_THAT(page, HasSubstr("<dd>host &lt;b&gt;</dd>"));
  EXPECT_THAT(page, HasSubstr("<dd>&lt;i&gt;x&lt;/i&gt;</dd>"));
  EXPECT_EQ(count_of(page, "<script"), 1u);
  EXPECT_THAT(page,
              HasSubstr("&lt;script&gt;alert(1)&lt;/script&gt; ]]&gt; \xEF\xBF\xBD\xE2\x90\x81"));
  EXPECT_THAT(page, HasSubstr("note: boom"));

  // Counts, one row per check, one bar per try, one notice, details of the
  // failed and the flaky check only.
  EXPECT_THAT(page, HasSubstr("id=\"count-passed\"><b>2</b> passed"));
  EXPECT_THAT(page, HasSubstr("id=\"count-failed\"><b>1</b> failed"));
  EXPECT_THAT(page, HasSubstr("id=\"count-flaky\"><b>1</b> flaky"));
  EXPECT_THAT(page, HasSubstr("id=\"count-ignored\"><b>1</b> ignored"));
  EXPECT_EQ(count_of(page, "<tr class=\"o-"), 4u);
  EXPECT_EQ(count_of(page, "<rect class=\"bar "), 4u);
  EXPECT_EQ(count_of(page, "<polygon class=\"notice\""), 1u);
  EXPECT_EQ(count_of(page, "<article class=\"check "), 2u);
  EXPECT_THAT(page, HasSubstr("Result: FAILED"));
  EXPECT_THAT(page, HasSubstr("<dt>Retries</dt><dd>1</dd>"));

  // The policy forbids every load and admits the page's own script by hash.
  EXPECT_THAT(page, HasSubstr("default-src 'none'"));
  EXPECT_THAT(page, HasSubstr("script-src '" + std::string(kPageScriptHash) + "'"));
  EXPECT_THAT(page, HasSubstr("<script>" + std::string(kPageScript) + "</script>"));
  // The page stays well-formed XML: its script and style hold no '<' or '&'.
  EXPECT_EQ(std::string(kPageScript).find_first_of("<&"), std::string::npos);
}

}  // namespace
}  // namespace runner
