/*
 * Turns a run's record and facts into one HTML page held in a string. html_document first walks
 * the checks to count flaky ones, rows per outcome word and worker slots, then the write_
 * functions append to the same string in page order: head, summary, timeline, table, details. The
 * parts are tied together by names that must agree: class_of gives the class used by the filter
 * rules, the check boxes and the rows, and a check's position in the record gives the number that
 * links its table row to its details. Check names, messages and captured output pass through
 * html_escape on the way in.
 */
#include "runner/report/html_report.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

#include "text/utf8.hpp"

namespace runner {

// The script must stay byte for byte what kPageScriptHash hashes: a change
// to it needs the new hash (SHA-256 of the text between the raw-string
// delimiters, in base64), or the page's policy refuses to run it.
const std::string_view kPageScript = R"js((function () {
  var table = document.getElementById("checks");
  var heads = table.tHead.rows[0].cells;
  function sort(column, head) {
    var up = head.getAttribute("aria-sort") !== "ascending";
    var numeric = head.getAttribute("data-type") === "number";
    for (var i = 0; i !== heads.length; i++) heads[i].removeAttribute("aria-sort");
    head.setAttribute("aria-sort", up ? "ascending" : "descending");
    var body = table.tBodies[0];
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (a, b) {
      var x = a.cells[column].getAttribute("data-v");
      var y = b.cells[column].getAttribute("data-v");
      var c = numeric ? Number(x) - Number(y) : (x === y ? 0 : (x > y ? 1 : -1));
      return up ? c : -c;
    });
    rows.forEach(function (row) { body.appendChild(row); });
  }
  Array.prototype.forEach.call(heads, function (head, column) {
    var button = document.createElement("button");
    button.type = "button";
    button.textContent = head.textContent;
    button.title = "Sort by " + head.textContent;
    head.textContent = "";
    head.appendChild(button);
    button.addEventListener("click", function () { sort(column, head); });
  });
  document.documentElement.className = "js";
})();
)js";
const std::string_view kPageScriptHash = "sha256-YzZchraLpgUnULXfFxk2ovvXP3usqdYwLXqfY/Y633w=";

namespace {

// U+FFFD in UTF-8, written in place of characters that HTML does not allow.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Outcomes in the order the page lists them.
constexpr std::string_view kOutcomes[] = {"failed", "stopped", "too slow", "flaky",
                                          "passed", "ignored", "measured"};

// class_of: an outcome word as a class name ("too slow" gives "too-slow").
std::string class_of(std::string_view word) {
  // A space in a class attribute separates two classes, and an id may not contain one, so spaces
  // become hyphens. The word itself stays unchanged wherever the page shows it.
  std::string name(word);
  std::replace(name.begin(), name.end(), ' ', '-');
  return name;
}

// human_time: a duration to read: "0.042 ms", "12.5 ms", "3.250 s".
std::string human_time(Duration d) {
  // A negative duration is shown as zero.
  const double ns = static_cast<double>(std::max<Duration::rep>(d.count(), 0));
  char buffer[48];
  // The count is taken as nanoseconds: 42,000 gives "0.042 ms", 12,500,000 gives "12.5 ms" and
  // 3,250,000,000 gives "3.250 s". The unit is chosen before rounding, so 999,960,000 still prints
  // in milliseconds, as "1000.0 ms".
  if (ns < 1e6) {
    std::snprintf(buffer, sizeof buffer, "%.3f ms", ns / 1e6);
  } else if (ns < 1e9) {
    std::snprintf(buffer, sizeof buffer, "%.1f ms", ns / 1e6);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.3f s", ns / 1e9);
  }
  return buffer;
}

// The form for reading. It does not serve for sorting, since as text "a.cpp:10" comes before
// "a.cpp:9"; sort_key_of_location covers that.
std::string location(const check::CheckDescriptor& check) {
  return std::string(check.span.file) + ":" + std::to_string(check.span.start_line);
}

// sort_key_of_location: file and line, the line zero-filled so that text
// order is line order.
std::string sort_key_of_location(const check::CheckDescriptor& check) {
  char line[16];
  std::snprintf(line, sizeof line, "%010u", static_cast<unsigned>(check.span.start_line));
  return std::string(check.span.file) + ":" + line;
}

// shows_details: a check whose tries the page shows in full.
bool shows_details(const RecordedCheck& check) {
  // write_table uses this to decide on a link and write_details to decide on its target, so both
  // must ask here or a link would lead nowhere.
  return check.flaky() || check.outcome.is_failure();
}

// Adds up the tries alone: time that passes between two tries is not included, and no tries give
// zero.
Duration total_time(const RecordedCheck& check) {
  Duration sum{};
  for (const RecordedTry& attempt : check.tries) sum += attempt.elapsed;
  return sum;
}

// svg_number: a drawing coordinate with one decimal.
std::string svg_number(double value) {
  char buffer[32];
  // One decimal is a tenth of a drawing unit, fine enough for a plot 1000 units wide.
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

// The colours are set once as variables and used as fill for the SVG bars, as border and as
// background for the swatches. Bars of failed, stopped and too slow tries also get a dashed
// outline, so they differ without colour. The @FILTERS@ mark must stay, because write_head puts
// the filter rules in its place.
constexpr std::string_view kStyle = R"css(
:root { color-scheme: light dark; --passed: #2e7d32; --failed: #c62828; --stopped: #8e24aa;
  --too-slow: #ad1457; --flaky: #ef6c00; --ignored: #9e9e9e; --measured: #00838f; }
* { box-sizing: border-box; }
body { font: 15px/1.45 system-ui, sans-serif; margin: 0 auto; padding: 0.5rem; max-width: 72rem; }
h1 { font-size: 1.35rem; margin: 0.3rem 0; overflow-wrap: anywhere; }
h2 { font-size: 1.15rem; margin: 1.2rem 0 0.4rem; }
h3 { font-size: 1rem; margin: 1rem 0 0.3rem; overflow-wrap: anywhere; }
h4 { font-size: 0.95rem; margin: 0.6rem 0 0.2rem; }
.verdict { font-weight: bold; font-size: 1.1rem; margin: 0.2rem 0; }
.counts { display: flex; flex-wrap: wrap; gap: 0.4rem; list-style: none; padding: 0; margin: 0.4rem 0; }
.counts li { border: 1px solid; border-left-width: 0.4rem; padding: 0.1rem 0.5rem; border-radius: 0.25rem; }
.counts b { font-size: 1.1rem; }
.counts li.passed { border-left-color: var(--passed); } .counts li.failed { border-left-color: var(--failed); }
.counts li.flaky { border-left-color: var(--flaky); } .counts li.ignored { border-left-color: var(--ignored); }
.counts li.measured { border-left-color: var(--measured); }
dl.facts { display: grid; grid-template-columns: max-content 1fr; gap: 0.1rem 0.8rem; margin: 0.4rem 0; }
dl.facts dt { font-weight: bold; }
dl.facts dd { margin: 0; overflow-wrap: anywhere; }
.scroll { overflow-x: auto; }
svg.timeline { width: 100%; min-width: 34rem; height: auto; display: block; font: 12px system-ui, sans-serif; }
svg.timeline text { fill: currentColor; }
svg.timeline .row { fill: #8881; }
svg.timeline .axis { stroke: #888; stroke-width: 1; }
.bar { stroke: #000a; stroke-width: 0.5; }
.bar.failed, .bar.stopped, .bar.too-slow { stroke-width: 2; stroke-dasharray: 4 2; }
.notice { fill: #fbc02d; stroke: #000; stroke-width: 1; }
.legend { display: flex; flex-wrap: wrap; gap: 0.3rem 1rem; list-style: none; padding: 0; margin: 0.3rem 0; }
.swatch { display: inline-block; width: 1em; height: 1em; vertical-align: -0.15em; margin-right: 0.3em; border: 1px solid #000a; }
.passed { fill: var(--passed); border-color: var(--passed); }
.failed { fill: var(--failed); border-color: var(--failed); }
.stopped { fill: var(--stopped); border-color: var(--stopped); }
.too-slow { fill: var(--too-slow); border-color: var(--too-slow); }
.flaky { fill: var(--flaky); border-color: var(--flaky); }
.ignored { fill: var(--ignored); border-color: var(--ignored); }
.measured { fill: var(--measured); border-color: var(--measured); }
.swatch.passed { background: var(--passed); } .swatch.failed { background: var(--failed); }
.swatch.stopped { background: var(--stopped); } .swatch.too-slow { background: var(--too-slow); }
.swatch.ignored { background: var(--ignored); } .swatch.measured { background: var(--measured); }
.swatch.notice { background: #fbc02d; }
fieldset.filter { border: 1px solid #8888; margin: 0.4rem 0; padding: 0.2rem 0.5rem; }
fieldset.filter label { display: inline-block; margin-right: 0.9rem; white-space: nowrap; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: 0.25rem 0.4rem; border-bottom: 1px solid #8886; vertical-align: top; }
td.name { overflow-wrap: anywhere; }
td.time { white-space: nowrap; text-align: right; }
td.outcome { font-weight: bold; }
th button { font: inherit; font-weight: bold; color: inherit; background: none; border: 0; padding: 0;
  cursor: pointer; text-decoration: underline dotted; }
th[aria-sort=ascending] button::after { content: " \25B2"; }
th[aria-sort=descending] button::after { content: " \25BC"; }
pre { white-space: pre-wrap; overflow-wrap: anywhere; background: #8881; border: 1px solid #8884;
  padding: 0.4rem; margin: 0.2rem 0; font-size: 0.85rem; }
.check { border-left: 0.3rem solid #8888; padding-left: 0.6rem; margin-bottom: 1rem; }
@FILTERS@)css";

// filter_style: the CSS that hides the rows of an outcome whose box is off.
std::string filter_style() {
  std::string out;
  for (std::string_view word : kOutcomes) {
    const std::string name = class_of(word);
    // For "too slow" this gives body:has(#show-too-slow:not(:checked)) tr.o-too-slow { display:
    // none; }. Starting at body lets a box act on rows that are not its siblings. A browser
    // without :has drops the rule and simply shows the rows.
    out += "body:has(#show-" + name + ":not(:checked)) tr.o-" + name + " { display: none; }\n";
  }
  return out;
}

// Tallies that html_document makes before anything is written. The map's keys are views, so the
// words they refer to must outlive it; an outcome that did not occur has no entry.
struct PageCounts {
  std::uint64_t flaky = 0;
  std::map<std::string_view, std::uint64_t> rows;  // rows per outcome word
};

void write_head(std::string& out, const RunRecord& record, const PageFacts& facts,
                std::string_view verdict) {
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\" />\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />\n";
  // With default-src 'none' as the base, just two things are let in: inline styles, which the
  // <style> element and nothing else here needs, and the script whose hash follows.
  out +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; script-src '";
  out += kPageScriptHash;
  out +=
      "'; img-src 'none'; font-src 'none'; connect-src 'none'; base-uri 'none'; "
      "form-action 'none'\" />\n";
  out += "<meta name=\"referrer\" content=\"no-referrer\" />\n";
  // The program name comes from outside and is escaped; the verdict is one of two fixed words.
  out += "<title>" + html_escape(facts.program) + ": " + std::string(verdict) + ", " +
         std::to_string(record.passed) + " passed, " + std::to_string(record.failed) +
         " failed</title>\n";
  // A copy is needed because kStyle is a constant view.
  std::string style(kStyle);
  // 9 is the length of "@FILTERS@". If the mark were gone, find would return npos and replace
  // would throw std::out_of_range.
  style.replace(style.find("@FILTERS@"), 9, filter_style());
  out += "<style>" + style + "</style>\n</head>\n";
}

void write_summary(std::string& out, const RunRecord& record, const PageFacts& facts,
                   std::string_view verdict, const PageCounts& counts, std::size_t slots) {
  out += "<header>\n<h1>" + html_escape(facts.program) + "</h1>\n";
  out += "<p class=\"verdict\" id=\"verdict\">Result: " + std::string(verdict) + "</p>\n";
  out += "<ul class=\"counts\">\n";
  // The flaky count comes from the walk over the checks, the others from the record's own totals.
  const std::pair<std::string_view, std::uint64_t> shown[] = {
      {"passed", record.passed},     {"failed", record.failed},
      {"flaky", counts.flaky},       {"ignored", record.ignored},
      {"measured", record.measured}, {"filtered out", record.filtered_out}};
  for (const auto& [word, count] : shown) {
    // The class picks the border colour. "filtered out" becomes "filtered-out", for which the
    // style has no rule, so that entry keeps the plain border.
    const std::string name = class_of(word);
    out += "<li class=\"" + name + "\" id=\"count-" + name + "\"><b>" + std::to_string(count) +
           "</b> " + std::string(word) + "</li>\n";
  }
  out += "</ul>\n<dl class=\"facts\">\n";
  // Escapes the value, so callers pass plain text and must not escape it first.
  const auto fact = [&out](std::string_view name, const std::string& value) {
    out += "<dt>" + std::string(name) + "</dt><dd>" + html_escape(value) + "</dd>\n";
  };
  fact("Run time", human_time(record.finished - record.origin));
  fact("Program", facts.program);
  fact("Host", facts.host);
  fact("Started", facts.started);
  fact("Checks", std::to_string(record.total) + " run, " + std::to_string(record.filtered_out) +
                     " filtered out");
  // This is the highest slot that a check started on, plus one, and not a configured number of
  // workers.
  fact("Worker slots used", std::to_string(slots));
  for (const auto& [name, value] : facts.settings) fact(name, value);
  // Explains a FAILED verdict on a page whose failed count may be zero.
  if (!record.completed) fact("Note", "the run did not reach its end");
  out += "</dl>\n</header>\n";
}

void write_timeline(std::string& out, const RunRecord& record, std::size_t slots) {
  // Sizes in viewBox units, which the browser scales to the page: a 70-unit column for the slot
  // labels, then 1000 units for the run's time. Rows are 26 apart with bars 18 high, which leaves
  // a gap of 8.
  constexpr double kLabel = 70;
  constexpr double kWidth = 1000;
  constexpr double kTop = 22;
  constexpr double kRow = 26;
  constexpr double kBar = 18;
  // A run that took no time would otherwise make x_of divide by zero.
  const double span_ns =
      std::max(1.0, static_cast<double>((record.finished - record.origin).count()));
  // Maps a time to a horizontal position: the start of the run gives 70, its middle 70 + 0.5 *
  // 1000 = 570 and its end 1070. The clamp puts times outside the run on the nearer edge, so no
  // marker leaves the plot.
  const auto x_of = [&](TimePoint at) {
    const double ns = static_cast<double>((at - record.origin).count());
    return kLabel + std::clamp(ns / span_ns, 0.0, 1.0) * kWidth;
  };
  // Without a used slot the drawing still gets the height of one row: 22 + 26 + 4 = 52. Two slots
  // give 78.
  const double height = kTop + kRow * static_cast<double>(std::max<std::size_t>(slots, 1)) + 4;

  out += "<section id=\"timeline-section\">\n<h2>Timeline</h2>\n";
  out +=
      "<p>One row per worker slot; one bar per try of a check (hover for its name and "
      "time).</p>\n<div class=\"scroll\">\n";
  out +=
      "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"timeline\" id=\"timeline\" "
      "viewBox=\"0 0 " +
      svg_number(kLabel + kWidth + 10) + " " + svg_number(height) +
      "\" role=\"img\" aria-labelledby=\"timeline-title\">\n";
  out += "<title id=\"timeline-title\">Timeline of the run: " + std::to_string(slots) +
         " worker slot(s), " + human_time(record.finished - record.origin) + "</title>\n";
  // Five ticks, at x = 70, 320, 570, 820 and 1070.
  for (int tick = 0; tick <= 4; ++tick) {
    const double x = kLabel + kWidth * tick / 4.0;
    // Multiplying before dividing keeps the integer result close: for 10 ns, tick 3 gives 30 / 4 =
    // 7, while 10 / 4 * 3 would give 6.
    const Duration at((record.finished - record.origin).count() * tick / 4);
    out += "<line class=\"axis\" x1=\"" + svg_number(x) + "\" y1=\"14\" x2=\"" + svg_number(x) +
           "\" y2=\"" + svg_number(height) + "\" />\n";
    // The outer labels are anchored at their edge and grow inward, so they are not cut off at the
    // sides.
    out += "<text x=\"" + svg_number(x) + "\" y=\"11\" text-anchor=\"" +
           (tick == 0   ? "start"
            : tick == 4 ? "end"
                        : "middle") +
           "\">" + human_time(at) + "</text>\n";
  }
  // The row backgrounds come first because SVG paints in document order; drawn later they would
  // cover the bars.
  for (std::size_t slot = 0; slot < slots; ++slot) {
    const double y = kTop + kRow * static_cast<double>(slot);
    out += "<rect class=\"row\" x=\"" + svg_number(kLabel) + "\" y=\"" + svg_number(y) +
           "\" width=\"" + svg_number(kWidth) + "\" height=\"" + svg_number(kBar) + "\" />\n";
    // Slots count from 0 in the record and from 1 on the page.
    out += "<text x=\"0\" y=\"" + svg_number(y + 13) + "\">slot " + std::to_string(slot + 1) +
           "</text>\n";
  }
  for (const RecordedCheck& check : record.checks) {
    // The slot belongs to the check, so its tries share one row. The formula must match the one
    // for the backgrounds.
    const double y = kTop + kRow * static_cast<double>(check.slot);
    for (const RecordedTry& attempt : check.tries) {
      // A try that never started has no place on the time axis.
      if (!attempt.started) continue;
      const double x = x_of(*attempt.started);
      // Both ends go through x_of, so the width is in drawing units. At least one unit is drawn,
      // or a very short try would be invisible.
      const double width = std::max(1.0, x_of(*attempt.started + attempt.elapsed) - x);
      // The word is that of the single try, so a flaky check shows the outcomes of its tries one
      // by one. The class takes the hyphenated form, while data-outcome keeps the word as it is.
      const std::string word(outcome_word(attempt.outcome, attempt.failure_text));
      out += "<rect class=\"bar " + class_of(word) + "\" data-check=\"" +
             html_escape(check.check.name) + "\" data-try=\"" + std::to_string(attempt.number) +
             "\" data-outcome=\"" + word + "\" x=\"" + svg_number(x) + "\" y=\"" + svg_number(y) +
             "\" width=\"" + svg_number(width) + "\" height=\"" + svg_number(kBar) + "\"><title>" +
             html_escape(check.check.name) + ": try " + std::to_string(attempt.number) + " of " +
             std::to_string(check.tries.size()) + ", " + word + ", " + human_time(attempt.elapsed) +
             " (from " + human_time(*attempt.started - record.origin) + ")</title></rect>\n";
    }
  }
  for (const RecordedNotice& notice : record.notices) {
    // The marker starts above the first row, at y = 16, and stays there if no started check
    // matches the notice.
    double y = kTop - 6;
    for (const RecordedCheck& check : record.checks) {
      // Notices are matched to checks by name, and the last match decides the row. back() needs at
      // least one try in each recorded check, a rule that write_table and html_document rely on
      // too.
      if (check.check.name == notice.check.name && check.tries.back().started) {
        y = kTop + kRow * static_cast<double>(check.slot);
      }
    }
    const double x = x_of(notice.at);
    // A triangle pointing down at the time of the notice: for x = 570 and y = 22 its corners are
    // (565,18), (575,18) and (570,28). Coming after the bars, it is painted over them.
    out += "<polygon class=\"notice\" data-check=\"" + html_escape(notice.check.name) +
           "\" points=\"" + svg_number(x - 5) + "," + svg_number(y - 4) + " " + svg_number(x + 5) +
           "," + svg_number(y - 4) + " " + svg_number(x) + "," + svg_number(y + 6) + "\"><title>" +
           html_escape(notice.check.name) + ": still running after " +
           human_time(notice.at - record.origin) + " (long-running notice)</title></polygon>\n";
  }
  out += "</svg>\n</div>\n<ul class=\"legend\">\n";
  for (std::string_view word : kOutcomes) {
    if (word == "flaky") continue;  // a flaky check's tries are failed and passed
    out +=
        "<li><span class=\"swatch " + class_of(word) + "\"></span>" + std::string(word) + "</li>\n";
  }
  out += "<li><span class=\"swatch notice\"></span>long-running notice</li>\n</ul>\n</section>\n";
}

void write_table(std::string& out, const RunRecord& record, const PageCounts& counts) {
  out += "<section id=\"table-section\">\n<h2>Checks</h2>\n";
  out += "<fieldset class=\"filter\"><legend>Show outcomes</legend>\n";
  for (std::string_view word : kOutcomes) {
    // The map is const here, so find is used; an outcome without rows still gets its box, with a
    // count of 0.
    const auto found = counts.rows.find(word);
    const std::uint64_t rows = found == counts.rows.end() ? 0 : found->second;
    const std::string name = class_of(word);
    // The id is the one that the rules from filter_style look for. Boxes start checked, so every
    // row shows at first.
    out += "<label><input type=\"checkbox\" id=\"show-" + name + "\" checked=\"checked\" /> " +
           std::string(word) + " (" + std::to_string(rows) + ")</label>\n";
  }
  out +=
      "</fieldset>\n<div class=\"scroll\">\n<table id=\"checks\">\n<thead><tr>"
      "<th scope=\"col\" data-type=\"text\">Name</th>"
      "<th scope=\"col\" data-type=\"text\">Outcome</th>"
      "<th scope=\"col\" data-type=\"number\">Time</th>"
      "<th scope=\"col\" data-type=\"text\">Location</th></tr></thead>\n<tbody>\n";
  std::size_t index = 0;
  for (const RecordedCheck& check : record.checks) {
    // Counts each check, also those without details, because write_details numbers its articles
    // the same way.
    ++index;
    const std::string word(check_word(check));
    const std::string name = html_escape(check.check.name);
    // Tells a check that ran from one that did not, such as an ignored one: the latter shows "-"
    // and sorts as 0.
    const bool ran = check.tries.back().started.has_value();
    const Duration time = total_time(check);
    out += "<tr class=\"o-" + class_of(word) + "\" id=\"row-" + std::to_string(index) + "\">";
    // The script sorts by data-v and not by the visible text, so each cell carries a value fit for
    // comparing.
    out += "<td class=\"name\" data-v=\"" + name + "\">";
    if (shows_details(check)) {
      out += "<a href=\"#check-" + std::to_string(index) + "\">" + name + "</a>";
    } else {
      out += name;
    }
    out += "</td><td class=\"outcome\" data-v=\"" + word + "\">" + word;
    // The number of tries is left out of data-v, so sorting by outcome keeps equal words together.
    if (check.tries.size() > 1) out += " (" + std::to_string(check.tries.size()) + " tries)";
    // The sort value is the raw count, since "12.5 ms" and "3.250 s" could not be compared as
    // numbers.
    out += "</td><td class=\"time\" data-v=\"" + std::to_string(ran ? time.count() : 0) + "\">" +
           (ran ? human_time(time) : std::string("-")) + "</td>";
    out += "<td class=\"location\" data-v=\"" + html_escape(sort_key_of_location(check.check)) +
           "\">" + html_escape(location(check.check)) + "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n</div>\n</section>\n";
}

void write_details(std::string& out, const RunRecord& record) {
  out += "<section id=\"details\">\n<h2>Failed, flaky and stopped checks</h2>\n";
  std::size_t index = 0;
  std::size_t shown = 0;
  for (const RecordedCheck& check : record.checks) {
    // Must be counted before the skip below, or the ids would no longer match the links in the
    // table.
    ++index;
    if (!shows_details(check)) continue;
    ++shown;
    const std::string word(check_word(check));
    out += "<article class=\"check o-" + class_of(word) + "\" id=\"check-" + std::to_string(index) +
           "\">\n<h3>" + html_escape(check.check.name) + ": " + word + "</h3>\n<p>Declared at " +
           html_escape(location(check.check)) + "</p>\n";
    for (const RecordedTry& attempt : check.tries) {
      const std::string try_word(outcome_word(attempt.outcome, attempt.failure_text));
      out += "<h4>Try " + std::to_string(attempt.number) + " of " +
             std::to_string(check.tries.size()) + ": " + try_word + ", " +
             human_time(attempt.elapsed) + "</h4>\n";
      // An outcome with its own message shows that message, marked "note: ", in place of the try's
      // failure text. A try with neither gets no failure block.
      std::string message = attempt.outcome.kind == CheckOutcome::Kind::FailedWithMessage
                                ? "note: " + attempt.outcome.message
                                : attempt.failure_text;
      if (!message.empty()) {
        out += "<p>Failure:</p>\n<pre class=\"failure\">" + html_escape(message) + "</pre>\n";
      }
      // Missing output is stated in words, so that a reader does not take it for an omission of
      // the page.
      if (attempt.captured.empty()) {
        out += "<p>No captured output.</p>\n";
      } else {
        out += "<p>Captured output:</p>\n<pre class=\"output\">" + html_escape(attempt.captured) +
               "</pre>\n";
      }
    }
    out += "</article>\n";
  }
  if (shown == 0) out += "<p>None.</p>\n";
  out += "</section>\n";
}

}  // namespace

std::string html_escape(std::string_view text) {
  // Decoding first means the loop meets well-formed UTF-8 only, so decode_one can step through
  // whole characters.
  const std::string decoded = text::decode_lossy(text);
  std::string out;
  // An eighth more leaves room for some references; the string grows by itself if that is too
  // little.
  out.reserve(decoded.size() + decoded.size() / 8);
  for (std::size_t i = 0; i < decoded.size();) {
    const text::Decoded d = text::decode_one(std::string_view(decoded).substr(i));
    const std::string_view bytes = std::string_view(decoded).substr(i, d.length);
    // Moves on before the switch, because most of its cases leave through continue.
    i += d.length;
    const char32_t c = d.code_point;
    switch (c) {
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '"':
        out += "&quot;";
        continue;
      case '\'':
        // The numeric form is understood by HTML and XML parsers alike.
        out += "&#39;";
        continue;
      case '\t':
      case '\n':
      case '\r':
        // Tabs and line breaks stay as they are, which keeps the layout of output inside <pre>.
        out += bytes;
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      // An escape character, 0x1B, becomes the picture U+241B, so terminal colour codes in the
      // output stay visible.
      text::append_utf8(out, 0x2400 + c);
    } else if (c == 0x7F) {
      // DEL does not follow the rule of 0x2400 plus the code, which would give U+247F; its picture
      // has a place of its own.
      text::append_utf8(out, 0x2421);
    } else if ((c >= 0x80 && c <= 0x9F) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) {
      // The mask in the condition finds the last two code points of every plane, for instance
      // 0x1FFFF & 0xFFFE = 0xFFFE. U+FFFD itself gives 0xFFFC and passes through.
      out += kReplacement;
    } else {
      out += bytes;
    }
  }
  return out;
}

std::string html_document(const RunRecord& record, const PageFacts& facts) {
  PageCounts counts;
  std::size_t slots = 0;
  // This walk has to come before any writing, since the summary at the top already shows its
  // results.
  for (const RecordedCheck& check : record.checks) {
    if (check.flaky()) ++counts.flaky;
    ++counts.rows[check_word(check)];
    // Slots count from 0, so a check started on slot 2 asks for three rows, even if slot 1 stayed
    // idle. Checks that never started add no row.
    if (check.tries.back().started) slots = std::max(slots, check.slot + 1);
  }
  // A run that broke off is FAILED even if no check had failed by then.
  const std::string_view verdict = record.completed && record.failed == 0 ? "ok" : "FAILED";
  std::string out;
  write_head(out, record, facts, verdict);
  out += "<body>\n";
  write_summary(out, record, facts, verdict, counts, slots);
  out += "<main>\n";
  write_timeline(out, record, slots);
  write_table(out, record, counts);
  write_details(out, record);
  // The script stands after the table because it looks the table up as soon as it runs. Nothing
  // may be added between the tags: the browser hashes that text exactly, and even a line break
  // would change the hash.
  out += "</main>\n<script>";
  out += kPageScript;
  out += "</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace runner
