// The HTML report of a mixed run opened in a real headless Chromium, as a
// person sees it: the counts, one row per check, one timeline bar per try,
// a check's printed <img ... onerror=...> and <script> shown as text and
// never run, sorting by time with the header's button, filtering by outcome
// with the check boxes, a width of 320 px without sideways scrolling of the
// page, no load of anything, and the same content with scripting off. Also
// xmllint: the page is well-formed XML and the HTML parser's only complaints
// are about element names it predates. A screenshot of the run is kept in
// the build tree. Skipped where Chromium or xmllint is not installed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "testing/golden_cases.hpp"
#include "testing/run_program.hpp"

namespace zl_testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// first_existing: the first of `paths` that exists, or nothing.
std::optional<std::string> first_existing(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (platform::path_exists(path)) return path;
  }
  return std::nullopt;
}

std::optional<std::string> chromium() {
  return first_existing({"/usr/bin/chromium", "/usr/bin/chromium-browser"});
}

// The page of the harness: it opens the report twice in frames of its own
// origin (files may read files: --allow-file-access-from-files), once as it
// is at 320 px and once with scripting off (a sandbox without scripts), looks
// at both as a person would, clicks and writes what it found as JSON into
// #result, which --dump-dom then shows.
constexpr const char* kHarness = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body>
<iframe id="page" src="run.html" style="width:320px;height:800px;border:0"></iframe>
<iframe id="plain" src="run.html" sandbox="allow-same-origin" style="width:800px;height:200px"></iframe>
<pre id="result">pending</pre>
<script>
var loaded = 0;
function rows(d) { return Array.from(d.querySelectorAll('#checks tbody tr')); }
function times(d) { return rows(d).map(function (r) { return Number(r.cells[2].getAttribute('data-v')); }); }
function look() {
  var out = {};
  try {
    var d = document.getElementById('page').contentDocument;
    var w = document.getElementById('page').contentWindow;
    out.title = d.title;
    out.counts = {};
    ['passed', 'failed', 'flaky', 'ignored'].forEach(function (k) {
      out.counts[k] = d.getElementById('count-' + k).querySelector('b').textContent;
    });
    out.rows = rows(d).map(function (r) { return r.cells[0].textContent + '|' + r.cells[1].getAttribute('data-v'); });
    out.bars = Array.from(d.querySelectorAll('svg rect.bar')).map(function (b) {
      return b.getAttribute('data-check') + '#' + b.getAttribute('data-try');
    });
    out.barTitles = Array.from(d.querySelectorAll('svg rect.bar title')).length;
    out.images = d.images.length;
    out.scripts = d.scripts.length;
    out.outputs = Array.from(d.querySelectorAll('pre.output')).map(function (p) { return p.textContent; });
    out.loads = w.performance.getEntriesByType('resource').length;
    out.linked = Array.from(d.querySelectorAll('[src],[srcset],[data],[action],[poster],link,[href],object,embed,iframe'))
        .map(function (e) { return e.getAttribute('href') || e.getAttribute('src') || e.tagName; })
        .filter(function (v) { return v.charAt(0) !== '#'; });
    out.csp = d.querySelector('meta[http-equiv="Content-Security-Policy"]').content;
    var heads = d.querySelectorAll('#checks thead th');
    out.sortControls = Array.from(heads).map(function (h) {
      var b = h.querySelector('button');
      return b ? b.tagName + ':' + b.tabIndex : 'none';
    });
    var time = heads[2].querySelector('button');
    time.click();
    out.ascending = times(d);
    out.sortState1 = heads[2].getAttribute('aria-sort');
    time.click();
    out.descending = times(d);
    out.sortState2 = heads[2].getAttribute('aria-sort');
    d.getElementById('show-passed').click();
    out.visibleWithoutPassed = rows(d).filter(function (r) { return r.offsetParent !== null; })
        .map(function (r) { return r.cells[1].getAttribute('data-v'); });
    d.getElementById('show-passed').click();
    out.visibleAgain = rows(d).filter(function (r) { return r.offsetParent !== null; }).length;
    out.pageWidth = d.documentElement.scrollWidth;
    out.viewWidth = d.documentElement.clientWidth;
    var p = document.getElementById('plain').contentDocument;
    out.plainRows = rows(p).length;
    out.plainButtons = p.querySelectorAll('button').length;
    out.plainOutputs = p.querySelectorAll('pre.output').length;
    out.plainBars = p.querySelectorAll('svg rect.bar').length;
    out.plainTitle = p.title;
  } catch (e) {
    out.error = String(e);
  }
  document.getElementById('result').textContent = 'RESULT' + JSON.stringify(out) + 'END';
}
Array.from(document.querySelectorAll('iframe')).forEach(function (f) {
  f.addEventListener('load', function () { if (++loaded === 2) look(); });
});
</script></body></html>
)html";

class Browser : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = make_temp_dir("zl-pictures-browser-");
    page_ = platform::join_path(temp_, "run.html");
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(temp_), ignored);
  }

  // write_mixed_page: the page of a mixed run on three workers (passed,
  // failed twice, flaky, ignored, a check printing markup).
  void write_mixed_page() {
    const std::string counters = platform::join_path(temp_, "counters");
    ASSERT_TRUE(platform::create_dir_all(counters).ok());
    const ProgramResult r =
        run_program(build_path("trial-checks"),
                    {"--test-threads", "3", "--exact", "a_passes", "b_fails", "i_flaky",
                     "k_ignored", "j_expected_failure", "o_prints_markup"},
                    golden::pinned_env(temp_, {{"CHECK_RETRIES", "1"},
                                               {"TRIAL_COUNTER_DIR", counters},
                                               {"CHECK_HTML_REPORT", page_},
                                               {"CHECK_TRACE_FILE", std::nullopt}}));
    ASSERT_EQ(r.exit_code, std::optional<std::int32_t>(101)) << r.stdout_bytes << r.stderr_bytes;
    ASSERT_TRUE(platform::path_exists(page_));
  }

  // browse: Chromium, headless, with every host name failing to resolve and
  // a proxy that refuses, so that a load that slipped through would fail
  // rather than leave the machine; `args` come last.
  ProgramResult browse(std::vector<std::string> args) {
    std::vector<std::string> all = {"--headless",
                                    "--no-sandbox",
                                    "--disable-gpu",
                                    "--no-first-run",
                                    "--disable-extensions",
                                    "--disable-background-networking",
                                    "--disable-component-update",
                                    "--disable-sync",
                                    "--host-resolver-rules=MAP * ~NOTFOUND",
                                    "--proxy-server=127.0.0.1:9",
                                    "--user-data-dir=" + platform::join_path(temp_, "profile")};
    all.insert(all.end(), args.begin(), args.end());
    return run_program(*chromium(), std::move(all), {{"HOME", temp_}});
  }

  std::string temp_;
  std::string page_;
};

TEST_F(Browser, MixedRunAsAPersonSeesIt) {
  if (!chromium()) GTEST_SKIP() << "chromium is not installed (scripts/setup test installs it)";
  write_mixed_page();
  const std::string harness = platform::join_path(temp_, "harness.html");
  ASSERT_TRUE(platform::write_file_nofollow(harness, kHarness).ok());
  const ProgramResult r = browse({"--allow-file-access-from-files", "--window-size=1200,1000",
                                  "--virtual-time-budget=5000", "--dump-dom", "file://" + harness});
  ASSERT_EQ(r.exit_code, std::optional<std::int32_t>(0)) << r.stderr_bytes;
  std::smatch found;
  ASSERT_TRUE(std::regex_search(r.stdout_bytes, found, std::regex("RESULT(.*)END")))
      << r.stdout_bytes;
  std::string text = found[1];
  // The dump writes the text as HTML: undo its three escapes.
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, from.size(), to);
      at += to.size();
    }
  }
  const nlohmann::json seen = nlohmann::json::parse(text);
  ASSERT_FALSE(seen.contains("error")) << seen.dump(1);

  // The counts, one row per check, one bar per try with its title.
  EXPECT_EQ(seen.at("counts"),
            nlohmann::json({{"passed", "3"}, {"failed", "2"}, {"flaky", "1"}, {"ignored", "1"}}));
  EXPECT_THAT(seen.at("rows").get<std::vector<std::string>>(),
              ::testing::UnorderedElementsAre("a_passes|passed", "b_fails|failed", "i_flaky|flaky",
                                              "k_ignored|ignored", "j_expected_failure|passed",
                                              "o_prints_markup|failed"));
  EXPECT_THAT(seen.at("bars").get<std::vector<std::string>>(),
              ::testing::UnorderedElementsAre("a_passes#1", "b_fails#1", "b_fails#2", "i_flaky#1",
                                              "i_flaky#2", "j_expected_failure#1",
                                              "o_prints_markup#1", "o_prints_markup#2"));
  EXPECT_EQ(seen.at("barTitles"), 8);

  // The printed markup is text, and ran nothing: no image, one script (the
  // page's), the title the page gave itself.
  EXPECT_EQ(seen.at("images"), 0);
  EXPECT_EQ(seen.at("scripts"), 1);
  EXPECT_THAT(seen.at("title").get<std::string>(), HasSubstr("trial-checks: FAILED"));
  std::string outputs;
  for (const auto& o : seen.at("outputs")) outputs += o.get<std::string>();
  EXPECT_THAT(outputs, HasSubstr("<img src=x onerror=\"document.title='ran'\"> "
                                 "<script>document.title='ran'</script> ]]>"));

  // Nothing was loaded, nothing links out, and the policy forbids loads.
  EXPECT_EQ(seen.at("loads"), 0);
  EXPECT_EQ(seen.at("linked"), nlohmann::json::array());
  EXPECT_THAT(seen.at("csp").get<std::string>(), HasSubstr("default-src 'none'"));

  // Sorting by time: header buttons (keyboard-reachable), both directions.
  EXPECT_EQ(seen.at("sortControls"),
            nlohmann::json({"BUTTON:0", "BUTTON:0", "BUTTON:0", "BUTTON:0"}));
  std::vector<double> ascending = seen.at("ascending");
  std::vector<double> descending = seen.at("descending");
  EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end())) << seen.at("ascending");
  EXPECT_TRUE(std::is_sorted(descending.rbegin(), descending.rend())) << seen.at("descending");
  EXPECT_EQ(ascending.size(), 6u);
  EXPECT_EQ(seen.at("sortState1"), "ascending");
  EXPECT_EQ(seen.at("sortState2"), "descending");

  // The outcome filter hides the passed rows and shows them again.
  EXPECT_THAT(seen.at("visibleWithoutPassed").get<std::vector<std::string>>(),
              ::testing::UnorderedElementsAre("failed", "failed", "flaky", "ignored"));
  EXPECT_EQ(seen.at("visibleAgain"), 6);

  // At 320 px the page does not scroll sideways.
  EXPECT_LE(seen.at("pageWidth").get<int>(), seen.at("viewWidth").get<int>());

  // Scripting off: every row, bar and output is there; only the sort
  // buttons are not.
  EXPECT_EQ(seen.at("plainRows"), 6);
  EXPECT_EQ(seen.at("plainBars"), 8);
  EXPECT_EQ(seen.at("plainOutputs").get<std::size_t>(), seen.at("outputs").size());
  EXPECT_EQ(seen.at("plainButtons"), 0);
}

TEST_F(Browser, ScreenshotOfAMixedRunIsKeptInTheBuildTree) {
  if (!chromium()) GTEST_SKIP() << "chromium is not installed (scripts/setup test installs it)";
  write_mixed_page();
  const std::string kept = platform::join_path(ZL_BUILD_DIR, "pictures");
  ASSERT_TRUE(platform::create_dir_all(kept).ok());
  const std::string shot = platform::join_path(kept, "mixed-run.png");
  std::error_code ignored;
  std::filesystem::remove(shot, ignored);
  std::filesystem::copy_file(page_, platform::join_path(kept, "mixed-run.html"),
                             std::filesystem::copy_options::overwrite_existing, ignored);
  const ProgramResult r = browse(
      {"--window-size=1000,1600", "--hide-scrollbars", "--screenshot=" + shot, "file://" + page_});
  ASSERT_EQ(r.exit_code, std::optional<std::int32_t>(0)) << r.stderr_bytes;
  auto png = platform::read_file(shot);
  ASSERT_TRUE(png.ok());
  EXPECT_EQ(png.value().substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_GT(png.value().size(), 10'000u);
}

TEST_F(Browser, XmllintFindsNoErrorInThePage) {
  const std::optional<std::string> xmllint = first_existing({"/usr/bin/xmllint"});
  if (!xmllint) GTEST_SKIP() << "xmllint is not installed (scripts/setup test installs it)";
  write_mixed_page();
  const ProgramResult xml = run_program(*xmllint, {"--noout", page_});
  EXPECT_EQ(xml.exit_code, std::optional<std::int32_t>(0)) << xml.stderr_bytes;
  EXPECT_EQ(xml.stderr_bytes, "");
  // libxml2's HTML parser knows the HTML 4 elements only: it names each
  // newer one ("Tag svg invalid"), and nothing else may show up.
  const ProgramResult html = run_program(*xmllint, {"--html", "--noout", page_});
  std::istringstream lines(html.stderr_bytes);
  const std::regex newer_tag(
      ".*HTML parser error : Tag (header|main|section|article|svg|rect|line|text|polygon|title)"
      " invalid");
  for (std::string line; std::getline(lines, line);) {
    if (line.find("HTML parser error") == std::string::npos) continue;
    EXPECT_TRUE(std::regex_match(line, newer_tag)) << line;
  }
}

}  // namespace
}  // namespace zl_testing
