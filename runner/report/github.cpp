/*
 * Collects results during a run and turns them into workflow commands and a Markdown job summary
 * afterwards. on_check_result sorts each result into the failed list, the flaky list or neither,
 * and separately records its time. on_run_finish stores the counts that the summary's result line
 * needs, so summary is meant to be called after it, while annotations reads only the two lists.
 * Messages are stored unescaped, because the two outputs need different escapes: percent codes for
 * commands, character references for table cells.
 */
#include "runner/report/github.hpp"

#include <algorithm>
#include <utility>

#include "runner/report/format.hpp"
#include "text/utf8.hpp"

namespace runner {

namespace {

// The summary's limits: GitHub takes at most 1 MiB of summary per step, so
// a long message is cut and a long list of failures shortened.
constexpr std::size_t kSummaryMessageBytes = 1000;
// Failures past this number are only counted: 53 of them give 50 rows and "and 3 more failed
// checks".
constexpr std::size_t kSummaryFailedRows = 50;
constexpr std::size_t kSlowest = 5;

// Each input byte is looked at once, so the '%' of an inserted code is not escaped again. "a:b%"
// becomes "a:b%25" as data and "a%3Ab%25" as a property.
std::string escape(std::string_view text, bool property) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      case ':':
        out += property ? "%3A" : ":";
        break;
      case ',':
        out += property ? "%2C" : ",";
        break;
      default:
        out.push_back(c);
        break;
    }
  }
  return out;
}

// slash_path: a report's file path with '/' as its only separator.
std::string slash_path(std::string_view file) {
  std::string out(file);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// failure_message: what a failed result says about why it failed.
std::string failure_message(const CheckOutcome& outcome, std::string_view failure_text) {
  // Text from the check itself wins over the outcome's kind, so a timed-out check that left
  // failure text shows that text and not "time limit exceeded". Decoding here also gives cut the
  // valid UTF-8 it relies on.
  if (!failure_text.empty()) return text::decode_lossy(failure_text);
  switch (outcome.kind) {
    case CheckOutcome::Kind::FailedWithMessage:
      return text::decode_lossy(outcome.message);
    case CheckOutcome::Kind::TimeLimitExceeded:
      return "time limit exceeded";
    default:
      return "check failed";
  }
}

// trimmed: `text` without the line feeds and carriage returns at its end.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// cut: valid UTF-8 `text` cut to at most `limit` bytes at a code point
// boundary, with "…" after a cut.
std::string cut(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte to be dropped, and it exists because the text is longer than the
  // limit. If it continues a code point, the cut would split that code point, so the end moves
  // back to its lead byte. With limit 4, "abc€" (6 bytes) moves from 4 to 3 and gives "abc…". The
  // ellipsis adds 3 bytes on top of the limit.
  std::size_t end = limit;
  while (end > 0 && text::is_continuation_byte(static_cast<unsigned char>(text[end]))) --end;
  return text.substr(0, end) + "\xE2\x80\xA6";
}

std::string place_text(const std::string& file, std::uint32_t line, std::uint32_t column) {
  return file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

}  // namespace

std::string github_data_escape(std::string_view text) {
  return escape(text, false);
}

std::string github_property_escape(std::string_view text) {
  return escape(text, true);
}

std::string markdown_cell_escape(std::string_view text) {
  const std::string decoded = text::decode_lossy(text);
  std::string out;
  out.reserve(decoded.size());
  // An index is used because a carriage return has to look at the next byte and may skip it.
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const char c = decoded[i];
    switch (c) {
      case '\r':
        // CR LF is one break.
        if (i + 1 < decoded.size() && decoded[i + 1] == '\n') ++i;
        out += "<br>";
        break;
      case '\n':
        out += "<br>";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '|':
      case '`':
      case '\\':
      case '*':
      case '_':
      case '~':
      case '[':
      case ']':
        // The decimal code stands for the character: '|' becomes "&#124;". The '&' written here
        // goes straight to the output, so the '&' case above does not escape it a second time.
        out += "&#" + std::to_string(static_cast<int>(c)) + ";";
        break;
      default:
        out.push_back(c);
        break;
    }
  }
  return out;
}

std::string annotation_line(const GithubAnnotation& annotation) {
  std::string out = annotation.level == GithubAnnotation::Level::Error ? "::error" : "::warning";
  // A space separates the command from its first property and commas separate the rest, which is
  // why values need the stricter property escape. The message comes after the closing "::" and may
  // keep its colons and commas.
  out += " file=" + github_property_escape(annotation.file);
  out += ",line=" + std::to_string(annotation.line);
  out += ",col=" + std::to_string(annotation.column);
  out += ",title=" + github_property_escape(annotation.title);
  out += "::" + github_data_escape(annotation.message) + "\n";
  return out;
}

platform::Status<> GithubReport::on_check_result(const CompletedCheck& completed,
                                                 const RunState& /*state*/) {
  const check::CheckDescriptor& check = *completed.descriptor;
  // Name and path are copied into owned strings, so the texts built after the run do not need the
  // descriptor. The message stays empty until one of the branches below fills it.
  Entry entry{std::string(check.name), slash_path(check.span.file),
              check.span.start_line,   check.span.start_column,
              std::string(),           completed.tries};
  if (completed.outcome.is_failure()) {
    entry.message = trimmed(failure_message(completed.outcome, completed.failure_text));
    failed_.push_back(std::move(entry));
  } else if (completed.is_flaky() && !completed.failed_tries.empty()) {
    // The check passed in the end, so its own outcome holds no reason; the most recent failed try
    // supplies it. The branch condition ensures there is one, and a flaky result without recorded
    // tries gets no entry.
    const FailedTry& last = completed.failed_tries.back();
    entry.message = trimmed(failure_message(last.outcome, last.failure_text));
    flaky_.push_back(std::move(entry));
  }
  // Times are kept for passes and failures alike. Ignored checks are left out even if they carry a
  // time, and so are results without one.
  if (completed.elapsed && completed.outcome.kind != CheckOutcome::Kind::Ignored) {
    times_.push_back(Timed{std::string(check.name), *completed.elapsed});
  }
  return {};
}

platform::Result<bool> GithubReport::on_run_finish(const RunState& state) {
  counts_.total = state.total;
  counts_.passed = state.passed;
  counts_.failed = state.failed;
  counts_.ignored = state.ignored;
  counts_.measured = state.measured;
  counts_.filtered_out = state.filtered_out;
  counts_.run_time = state.run_time;
  // The run counts as successful on the failed count alone; the flaky list has no say.
  return state.failed == 0;
}

std::string GithubReport::annotations() const {
  std::string out;
  for (const Entry& e : failed_) {
    std::string message = e.message;
    // The line feed survives as "%0A" once annotation_line escapes the message, so the command
    // still takes one line.
    if (e.tries > 1) message += "\n(failed all " + std::to_string(e.tries) + " tries)";
    out += annotation_line(GithubAnnotation{GithubAnnotation::Level::Error, e.file, e.line,
                                            e.column, e.name, std::move(message)});
  }
  for (const Entry& e : flaky_) {
    out += annotation_line(GithubAnnotation{
        GithubAnnotation::Level::Warning, e.file, e.line, e.column, e.name,
        "flaky: passed on try " + std::to_string(e.tries) + " after failing with: " + e.message});
  }
  return out;
}

std::string GithubReport::summary(std::string_view program) const {
  std::string out = "## " + markdown_cell_escape(program) + "\n\n";
  out += "test result: ";
  // Uses the stored count and not failed_.empty(), so the word agrees with the numbers that follow
  // it.
  out += counts_.failed == 0 ? "ok" : "FAILED";
  out += ". " + std::to_string(counts_.passed) + " passed; " + std::to_string(counts_.failed) +
         " failed; " + std::to_string(counts_.ignored) + " ignored; " +
         std::to_string(counts_.measured) + " measured; " + std::to_string(counts_.filtered_out) +
         " filtered out; finished in " +
         run_time_text(counts_.run_time.value_or(Duration::zero())) + "\n\n";

  if (!failed_.empty()) {
    out += "### Failed checks\n\n| Check | Place | Message |\n| --- | --- | --- |\n";
    const std::size_t rows = std::min(failed_.size(), kSummaryFailedRows);
    for (std::size_t i = 0; i < rows; ++i) {
      const Entry& e = failed_[i];
      // The message is cut before it is escaped, so a cut cannot fall inside a character
      // reference. The cell can therefore outgrow the byte limit: 1000 '|' characters become 6000
      // bytes.
      out += "| " + markdown_cell_escape(e.name) + " | " +
             markdown_cell_escape(place_text(e.file, e.line, e.column)) + " | " +
             markdown_cell_escape(cut(e.message, kSummaryMessageBytes)) + " |\n";
    }
    // The blank line ends the table; without it the "more failed checks" text would be taken as
    // another row.
    out += "\n";
    if (failed_.size() > rows) {
      out += "and " + std::to_string(failed_.size() - rows) + " more failed checks\n\n";
    }
  }

  if (!flaky_.empty()) {
    out +=
        "### Flaky checks\n\n| Check | Place | Passed on try | Earlier failure |\n"
        "| --- | --- | --- | --- |\n";
    for (const Entry& e : flaky_) {
      out += "| " + markdown_cell_escape(e.name) + " | " +
             markdown_cell_escape(place_text(e.file, e.line, e.column)) + " | " +
             std::to_string(e.tries) + " of " + std::to_string(max_tries_) + " | " +
             markdown_cell_escape(cut(e.message, kSummaryMessageBytes)) + " |\n";
    }
    out += "\n";
  }

  if (!times_.empty()) {
    // This method is const and times_ holds results in arrival order, so a copy is sorted.
    std::vector<Timed> slowest = times_;
    std::stable_sort(slowest.begin(), slowest.end(), [](const Timed& a, const Timed& b) {
      // Longest first, with equal times ordered by name so that arrival order does not show: b at
      // 2 s, a at 2 s and c at 3 s come out as c, a, b.
      if (a.elapsed != b.elapsed) return a.elapsed > b.elapsed;
      return a.name < b.name;
    });
    // The size test matters because resize would otherwise pad a shorter list with empty rows.
    if (slowest.size() > kSlowest) slowest.resize(kSlowest);
    out += "### Slowest checks\n\n| Check | Time |\n| --- | --- |\n";
    for (const Timed& t : slowest) {
      out += "| " + markdown_cell_escape(t.name) + " | " + check_time_text(t.elapsed) + " |\n";
    }
    out += "\n";
  }
  return out;
}

}  // namespace runner
