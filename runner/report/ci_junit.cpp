#include "runner/report/ci_junit.hpp"

#include <chrono>
#include <cstdio>

#include "runner/report/junit.hpp"
#include "text/utf8.hpp"

namespace runner {

namespace {

// allowed: a code point that XML 1.0 allows in a document.
bool allowed(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// for_each_code_point calls `f` with each code point of valid UTF-8 text and
// the bytes that encode it.
template <class F>
void for_each_code_point(std::string_view utf8, F&& f) {
  for (std::size_t i = 0; i < utf8.size();) {
    const text::Decoded d = text::decode_one(utf8.substr(i));
    f(d.code_point, utf8.substr(i, d.length));
    i += d.length;
  }
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// first_line: the text up to its first line feed.
std::string_view first_line(std::string_view text) {
  return text.substr(0, text.find('\n'));
}

struct Counts {
  std::size_t tests = 0;
  std::size_t failures = 0;
  std::size_t skipped = 0;
};

void attribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += xml_text_escape(value);
  out += '"';
}

// FailureParts: what a failure element says about one failed try: the
// first line of its message, its type and its report (the captured output
// with a closing note for a message or a time limit).
struct FailureParts {
  std::string message;
  std::string type = "assert";
  std::string report;
};

FailureParts failure_parts(const CheckOutcome& outcome, std::string_view failure_text,
                           std::string_view captured, Duration elapsed) {
  using Kind = CheckOutcome::Kind;
  FailureParts parts;
  parts.report = captured;
  switch (outcome.kind) {
    case Kind::FailedWithMessage:
      parts.message = std::string(first_line(outcome.message));
      parts.report += "note: " + outcome.message + "\n";
      break;
    case Kind::TimeLimitExceeded:
      parts.type = "timeout";
      if (!failure_text.empty()) {
        // Stopped by the check time limit: the stop says why it failed.
        parts.message = std::string(first_line(failure_text));
        break;
      }
      parts.message = "time limit exceeded";
      parts.report +=
          "note: the check ran for " + ci_seconds(elapsed) + " s, at or above its critical time\n";
      break;
    default:
      parts.message = failure_text.empty() ? std::string("check failed")
                                           : std::string(first_line(failure_text));
      break;
  }
  return parts;
}

// write_earlier_try writes the element of one failed try before the last:
// `element` is flakyFailure (the check passed later) or rerunFailure (it
// failed every try), with the try's report in its system-out.
void write_earlier_try(std::string& out, std::string_view element, const FailedTry& failed) {
  const FailureParts parts = failure_parts(failed.outcome, failed.failure_text, failed.captured,
                                           failed.elapsed.value_or(Duration::zero()));
  out += "      <";
  out += element;
  attribute(out, "message", parts.message);
  attribute(out, "type", parts.type);
  if (parts.report.empty()) {
    out += "/>\n";
    return;
  }
  out += ">\n        <system-out>" + cdata_section(parts.report) + "</system-out>\n      </";
  out += element;
  out += ">\n";
}

}  // namespace

std::string ci_seconds(Duration d) {
  const auto count = d.count() < 0 ? 0 : d.count();
  const auto millis = (static_cast<std::uint64_t>(count) + 500'000) / 1'000'000;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%llu.%03llu",
                static_cast<unsigned long long>(millis / 1000),
                static_cast<unsigned long long>(millis % 1000));
  return buffer;
}

std::string ci_timestamp(std::uint64_t nanos_since_1970) {
  using namespace std::chrono;
  const sys_seconds at{seconds(nanos_since_1970 / 1'000'000'000)};
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss<seconds> time{at - day};
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02ld:%02ld:%02ld",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long>(time.hours().count()),
                static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  return buffer;
}

std::string xml_text_escape(std::string_view text) {
  const std::string decoded = text::decode_lossy(text);
  std::string out;
  out.reserve(decoded.size());
  for_each_code_point(decoded, [&](char32_t c, std::string_view bytes) {
    switch (c) {
      case '&':
        out += "&amp;";
        return;
      case '<':
        out += "&lt;";
        return;
      case '>':
        out += "&gt;";
        return;
      case '"':
        out += "&quot;";
        return;
      case '\t':
        out += "&#x9;";
        return;
      case '\n':
        out += "&#xA;";
        return;
      case '\r':
        out += "&#xD;";
        return;
      default:
        break;
    }
    out += allowed(c) ? bytes : kReplacement;
  });
  return out;
}

std::string cdata_section(std::string_view text) {
  const std::string decoded = text::decode_lossy(text);
  std::string clean;
  clean.reserve(decoded.size());
  for_each_code_point(decoded, [&](char32_t c, std::string_view bytes) {
    clean += allowed(c) ? bytes : kReplacement;
  });
  std::string out = "<![CDATA[";
  std::size_t pos = 0;
  for (std::size_t found = clean.find("]]>"); found != std::string::npos;
       found = clean.find("]]>", pos)) {
    // "]]" stays in this section, ">" starts the next one.
    out.append(clean, pos, found + 2 - pos);
    out += "]]><![CDATA[";
    pos = found + 2;
  }
  out.append(clean, pos, std::string::npos);
  out += "]]>";
  return out;
}

platform::Status<> CiJunitReport::on_check_result(const CompletedCheck& completed,
                                                  const RunState& /*state*/) {
  // A check tried more than once held its worker for all of its tries.
  Duration elapsed = completed.elapsed.value_or(Duration::zero());
  for (const FailedTry& failed : completed.failed_tries) {
    elapsed += failed.elapsed.value_or(Duration::zero());
  }
  results_.push_back(Stored{*completed.descriptor, completed.outcome, elapsed,
                            completed.elapsed.value_or(Duration::zero()), completed.captured,
                            completed.failure_text, completed.failed_tries});
  return {};
}

std::string CiJunitReport::document(const CiSuite& suite) const {
  using Kind = CheckOutcome::Kind;
  Counts counts;
  std::string cases;
  for (const Stored& result : results_) {
    ++counts.tests;
    const JunitNames names = junit_names(result.check);
    cases += "    <testcase";
    attribute(cases, "classname", names.class_name);
    attribute(cases, "name", names.name);
    attribute(cases, "time", ci_seconds(result.elapsed));
    attribute(cases, "file", result.check.span.file);
    attribute(cases, "line", std::to_string(result.check.span.start_line));
    std::string content;

    switch (result.outcome.kind) {
      case Kind::Passed:
      case Kind::Measured:
        for (const FailedTry& failed : result.failed_tries) {
          write_earlier_try(content, "flakyFailure", failed);
        }
        if (!result.captured.empty()) {
          content += "      <system-out>" + cdata_section(result.captured) + "</system-out>\n";
        }
        break;
      case Kind::Ignored:
        ++counts.skipped;
        content += "      <skipped/>\n";
        break;
      case Kind::Failed:
      case Kind::FailedWithMessage:
      case Kind::TimeLimitExceeded: {
        ++counts.failures;
        const FailureParts parts = failure_parts(result.outcome, result.failure_text,
                                                 result.captured, result.last_elapsed);
        content += "      <failure";
        attribute(content, "message", parts.message);
        attribute(content, "type", parts.type);
        content += ">" + cdata_section(parts.report) + "</failure>\n";
        for (const FailedTry& failed : result.failed_tries) {
          write_earlier_try(content, "rerunFailure", failed);
        }
        break;
      }
    }
    if (content.empty()) {
      cases += "/>\n";
      continue;
    }
    cases += ">\n" + content + "    </testcase>\n";
  }

  const std::string time = ci_seconds(suite.time);
  auto totals = [&](std::string& out) {
    attribute(out, "name", suite.name);
    attribute(out, "tests", std::to_string(counts.tests));
    attribute(out, "failures", std::to_string(counts.failures));
    attribute(out, "errors", "0");
    attribute(out, "skipped", std::to_string(counts.skipped));
    attribute(out, "time", time);
    attribute(out, "timestamp", suite.timestamp);
  };
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites";
  totals(out);
  out += ">\n  <testsuite";
  totals(out);
  attribute(out, "hostname", suite.hostname);
  out += ">\n";
  out += cases;
  out += "  </testsuite>\n</testsuites>\n";
  return out;
}

}  // namespace runner
