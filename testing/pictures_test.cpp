// Whole-program tests of the pictures of a run (CHECK_TRACE_FILE and
// CHECK_HTML_REPORT) with the trial check program: a mixed run (passed,
// failed, flaky, ignored, a check printing markup) on three workers gives a
// trace whose events, tracks and times agree with the JSON report, and a page
// that holds every check and escapes every byte of output; an unwritable
// path stops the program before any check runs; a listing writes neither;
// and standard output is the same, in every format, with and without them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "platform/fs.hpp"
#include "testing/golden_cases.hpp"
#include "testing/golden_mask.hpp"
#include "testing/run_program.hpp"

namespace zl_testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kTrials = "trial-checks";

// The mixed run: what each check ends as, and its tries with one retry.
struct MixedCheck {
  const char* name;
  const char* event;  // the JSON report's "event"
  int tries;          // 0: ignored, no try ran
};
const std::vector<MixedCheck> kMixed = {
    {"a_passes", "ok", 1},       {"b_fails", "failed", 2},        {"i_flaky", "ok", 2},
    {"k_ignored", "ignored", 0}, {"j_expected_failure", "ok", 1}, {"o_prints_markup", "failed", 2},
};

std::string read_or_empty(const std::string& path) {
  auto text = platform::read_file(path);
  return text.ok() ? text.value() : std::string();
}

class Pictures : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { temp_ = make_temp_dir("zl-pictures-test-"); }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(temp_), ignored);
  }

  struct Run {
    ProgramResult result;
    std::string trace;  // the files' content; empty when not written
    std::string html;
    bool trace_exists = false;
    bool html_exists = false;
  };

  // run: the trial program with `args` and `env` (each pinned setting
  // removed first), the pictures asked for when `pictures` is set.
  Run run(std::vector<std::string> args, EnvChanges env, bool pictures = true) {
    const std::string area = platform::join_path(temp_, "run" + std::to_string(++runs_));
    const std::string counters = platform::join_path(area, "counters");
    EXPECT_TRUE(platform::create_dir_all(counters).ok());
    const std::string trace = platform::join_path(area, "run.trace.json");
    const std::string html = platform::join_path(area, "run.html");
    env.emplace_back("TRIAL_COUNTER_DIR", counters);
    env.emplace_back("CHECK_PREVIEW", "1");
    env.emplace_back("CHECK_TRACE_FILE",
                     pictures ? std::optional<std::string>(trace) : std::nullopt);
    env.emplace_back("CHECK_HTML_REPORT",
                     pictures ? std::optional<std::string>(html) : std::nullopt);
    Run out;
    out.result = run_program(build_path(kTrials), std::move(args), golden::pinned_env(area, env));
    out.trace_exists = platform::path_exists(trace);
    out.html_exists = platform::path_exists(html);
    out.trace = read_or_empty(trace);
    out.html = read_or_empty(html);
    return out;
  }

  // mixed: the mixed run, as JSON on standard output with execution times.
  Run mixed() {
    std::vector<std::string> args = {"-Z",   "unstable-options", "--format",
                                     "json", "--report-time",    "--test-threads",
                                     "3",    "--exact"};
    for (const MixedCheck& c : kMixed) args.emplace_back(c.name);
    return run(args, {{"CHECK_ISOLATION", GetParam()}, {"CHECK_RETRIES", "1"}});
  }

  std::string temp_;
  int runs_ = 0;
};

TEST_P(Pictures, TraceOfAMixedRunHasOneEventPerTryOnTracksPerSlot) {
  const Run r = mixed();
  EXPECT_EQ(r.result.exit_code, std::optional<std::int32_t>(101)) << r.result.stdout_bytes;
  EXPECT_EQ(r.result.stderr_bytes, "");
  ASSERT_TRUE(r.trace_exists);

  // The JSON report: each check's event and its last try's time.
  std::map<std::string, double> reported_seconds;
  std::map<std::string, std::string> reported_event;
  std::istringstream lines(r.result.stdout_bytes);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json event = nlohmann::json::parse(line);
    if (event.at("type") != "test" || !event.contains("name")) continue;
    if (event.at("event") == "started") continue;
    reported_event[event.at("name")] = event.at("event");
    if (event.contains("exec_time")) reported_seconds[event.at("name")] = event.at("exec_time");
  }

  // Read back by both parsers: the same events.
  const nlohmann::json trace = nlohmann::json::parse(r.trace);
  auto ours = json::parse_json(r.trace);
  ASSERT_TRUE(ours.ok()) << ours.error().message << "\n" << r.trace;
  const auto* our_events = ours.value().member("traceEvents").as_array();
  ASSERT_NE(our_events, nullptr);
  ASSERT_EQ(our_events->size(), trace.at("traceEvents").size());
  EXPECT_TRUE(ours.value().member("displayTimeUnit").equals_text("ms"));

  struct Span {
    double ts;
    double dur;
    std::string name;
  };
  std::map<int, std::string> tracks;
  std::map<int, std::vector<Span>> per_track;
  std::map<std::string, int> tries_seen;
  std::map<std::string, double> last_dur;
  double run_end = -1;
  std::size_t i = 0;
  for (const nlohmann::json& e : trace.at("traceEvents")) {
    const json::JsonValue& same = (*our_events)[i++];
    EXPECT_TRUE(same.member("name").equals_text(e.at("name").get<std::string>()));
    EXPECT_TRUE(same.member("ph").equals_text(e.at("ph").get<std::string>()));
    const int tid = e.at("tid");
    if (e.at("ph") == "M" && e.at("name") == "thread_name") tracks[tid] = e.at("args").at("name");
    if (e.at("ph") != "X") continue;
    ASSERT_NE(same.member("dur").as_float(), nullptr);
    EXPECT_EQ(*same.member("dur").as_float(), e.at("dur").get<double>());
    if (tid == 0) {
      EXPECT_EQ(e.at("name"), "run");
      run_end = e.at("dur");
      continue;
    }
    const std::string name = e.at("name");
    per_track[tid].push_back({e.at("ts"), e.at("dur"), name});
    ++tries_seen[name];
    EXPECT_EQ(e.at("args").at("try"), tries_seen[name]) << name;
    EXPECT_THAT(e.at("args").at("location").get<std::string>(), HasSubstr("trial_checks.cpp:"));
    last_dur[name] = e.at("dur");
  }

  // One event per try, and the check's own outcome on its last one.
  for (const MixedCheck& c : kMixed) {
    EXPECT_EQ(reported_event[c.name], c.event) << c.name;
    EXPECT_EQ(tries_seen[c.name], c.tries) << c.name;
    if (c.tries == 0) continue;
    // The last try lasts the time the JSON report gives (seconds with
    // nanoseconds), within a microsecond of rounding.
    ASSERT_EQ(reported_seconds.count(c.name), 1u) << c.name;
    EXPECT_NEAR(last_dur[c.name], reported_seconds[c.name] * 1e6, 1.0) << c.name;
  }

  // A track per slot used, named "slot N", at most the three workers; on
  // each, tries one after the other, all within the run. The times are
  // whole nanoseconds written as microseconds with three decimals; read back
  // as doubles, a try that ends on the nanosecond the next one starts (a
  // coarse clock, as under Wine) may sum a rounding step past it, so the
  // comparisons allow one nanosecond.
  constexpr double kOneNanosecond = 0.001;
  EXPECT_EQ(tracks[0], "run");
  EXPECT_GE(per_track.size(), 1u);
  EXPECT_LE(per_track.size(), 3u);
  for (auto& [tid, spans] : per_track) {
    EXPECT_EQ(tracks[tid], "slot " + std::to_string(tid));
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.ts < b.ts; });
    for (std::size_t k = 0; k < spans.size(); ++k) {
      EXPECT_GE(spans[k].ts, 0.0);
      EXPECT_LE(spans[k].ts + spans[k].dur, run_end + kOneNanosecond) << spans[k].name;
      if (k + 1 < spans.size()) {
        EXPECT_LE(spans[k].ts + spans[k].dur, spans[k + 1].ts + kOneNanosecond)
            << spans[k].name << " overlaps " << spans[k + 1].name << " on slot " << tid;
      }
    }
  }
}

TEST_P(Pictures, PageOfAMixedRunHoldsEveryCheckAndEscapesItsOutput) {
  const Run r = mixed();
  // Nothing on standard error; a check's process that could not start says why there.
  EXPECT_EQ(r.result.stderr_bytes, "");
  ASSERT_TRUE(r.html_exists);
  const std::string& page = r.html;
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_EQ(count_of(page, "<tr class=\"o-"), kMixed.size());
  int tries = 0;
  for (const MixedCheck& c : kMixed) {
    tries += c.tries;
    EXPECT_EQ(count_of(page, "data-check=\"" + std::string(c.name) + "\""), std::size_t(c.tries))
        << c.name;
  }
  EXPECT_EQ(count_of(page, "<rect class=\"bar "), std::size_t(tries));
  EXPECT_THAT(page, HasSubstr("id=\"count-passed\"><b>3</b> passed"));
  EXPECT_THAT(page, HasSubstr("id=\"count-failed\"><b>2</b> failed"));
  EXPECT_THAT(page, HasSubstr("id=\"count-flaky\"><b>1</b> flaky"));
  EXPECT_THAT(page, HasSubstr("id=\"count-ignored\"><b>1</b> ignored"));
  EXPECT_THAT(page, HasSubstr("<dt>Isolation</dt><dd>" + std::string(GetParam()) + "</dd>"));
  EXPECT_THAT(page, HasSubstr("<dt>Retries</dt><dd>1</dd>"));
  // The markup a check printed is text, its bad bytes U+FFFD, its control
  // byte a visible picture, each try's output in full.
  EXPECT_EQ(count_of(page,
                     "&lt;img src=x onerror=&quot;document.title=&#39;ran&#39;&quot;&gt; "
                     "&lt;script&gt;document.title=&#39;ran&#39;&lt;/script&gt; ]]&gt; "
                     "\xE2\x90\x81 \xEF\xBF\xBD\xEF\xBF\xBD end\n"),
            2u);
  EXPECT_THAT(page, HasSubstr("&lt;b&gt;markup&lt;/b&gt; in a message"));
  EXPECT_THAT(page, Not(HasSubstr("<img")));
  EXPECT_THAT(page, Not(HasSubstr("<b>markup")));
  EXPECT_EQ(count_of(page, "<script"), 1u);
  EXPECT_THAT(page, HasSubstr("i_flaky try 1\n"));
  EXPECT_THAT(page, HasSubstr("i_flaky try 2\n"));
}

TEST_P(Pictures, UnwritablePathStopsBeforeAnyCheckAndListingWritesNothing) {
  struct Case {
    const char* setting;
    const char* what;
  };
  for (const Case c :
       {Case{"CHECK_TRACE_FILE", "trace file"}, Case{"CHECK_HTML_REPORT", "HTML report"}}) {
    SCOPED_TRACE(c.setting);
    const std::string missing = platform::join_path(temp_, "no-such-dir/out");
    const EnvChanges env = {{"CHECK_ISOLATION", GetParam()}, {c.setting, missing}};
    const ProgramResult result =
        run_program(build_path(kTrials), {"--exact", "a_passes"}, golden::pinned_env(temp_, env));
    EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(101));
    EXPECT_EQ(result.stdout_bytes, "");
    EXPECT_THAT(result.stderr_bytes, HasSubstr("error: cannot write the " + std::string(c.what) +
                                               " named by " + c.setting + " (" + missing + "): "));
  }
  const Run listed = run({"--list"}, {});
  EXPECT_EQ(listed.result.exit_code, std::optional<std::int32_t>(0));
  EXPECT_THAT(listed.result.stdout_bytes, HasSubstr("a_passes: test\n"));
  EXPECT_FALSE(listed.trace_exists);
  EXPECT_FALSE(listed.html_exists);
}

TEST_P(Pictures, StandardOutputIsTheSameInEveryFormat) {
  const std::vector<std::vector<std::string>> formats = {
      {},
      {"--format", "terse"},
      {"-Z", "unstable-options", "--format", "json"},
      {"-Z", "unstable-options", "--format", "junit"}};
  for (const std::vector<std::string>& format : formats) {
    std::vector<std::string> args = format;
    for (const char* a : {"--test-threads", "1", "--exact", "a_passes", "b_fails", "k_ignored"}) {
      args.emplace_back(a);
    }
    SCOPED_TRACE(format.empty() ? "pretty" : format.back());
    const EnvChanges env = {{"CHECK_ISOLATION", GetParam()}};
    const Run with = run(args, env, true);
    const Run without = run(args, env, false);
    EXPECT_TRUE(with.trace_exists && with.html_exists);
    EXPECT_FALSE(without.trace_exists || without.html_exists);
    MaskOptions mask;
    mask.program = build_path(kTrials);
    EXPECT_EQ(mask_varying(with.result.stdout_bytes, mask),
              mask_varying(without.result.stdout_bytes, mask));
    EXPECT_EQ(with.result.stderr_bytes, without.result.stderr_bytes);
    EXPECT_EQ(with.result.exit_code, without.result.exit_code);
  }
}

INSTANTIATE_TEST_SUITE_P(Isolation, Pictures, ::testing::Values("thread", "process"));

}  // namespace
}  // namespace zl_testing
