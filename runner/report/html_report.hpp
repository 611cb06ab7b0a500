// The HTML report of a run: one self-contained HTML5 page (nothing loaded
// from anywhere: its Content-Security-Policy forbids every load and lets
// only its own inline script run, by that script's hash) that shows the
// run's counts, time, program, host, start and the settings that shaped it;
// a timeline of the run as inline SVG (one row per worker slot, a bar per
// check try coloured and patterned by its outcome, named and timed in its
// <title>, the long-running notices marked); a table of every check (name,
// outcome, time, file:line) that a tiny script makes sortable by each
// column (buttons: mouse and keyboard) and that check boxes filter by
// outcome through CSS alone; and, for each failed, flaky or stopped check,
// the failure report and captured output of every try in full.
//
// Every text from the run (names, messages, output) is decoded as UTF-8 with
// U+FFFD for ill-formed bytes and escaped, so check output can never become
// markup. The page is also well-formed XML (void elements closed, only the
// five XML entities), which lets tests parse it strictly. Outcomes are always
// written as words, so the page reads without colour.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/report/run_record.hpp"

namespace runner {

// PageFacts: what the page says about the run beside the record.
struct PageFacts {
  std::string program;
  std::string host;
  std::string started;  // wall-clock start, e.g. "2026-12-17 16:07:01 UTC"
  // settings: (name, value) pairs of the settings that shaped the run.
  std::vector<std::pair<std::string, std::string>> settings;
};

// html_escape: `text` decoded as UTF-8 (U+FFFD for ill-formed bytes) with
// `&`, `<`, `>`, `"` and `'` as references; control characters other than
// tab, line feed and carriage return become their visible pictures
// (U+2400 + code, U+2421 for DEL), and the C1 controls and noncharacters,
// which HTML does not allow, U+FFFD.
std::string html_escape(std::string_view text);

// kPageScript: the page's one script (it sorts the table); the policy admits
// it by its SHA-256 hash, kPageScriptHash ("sha256-" and base64).
extern const std::string_view kPageScript;
extern const std::string_view kPageScriptHash;

// html_document: the page for `record`.
std::string html_document(const RunRecord& record, const PageFacts& facts);

}  // namespace runner
