#include "runner/report/junit.hpp"

#include <initializer_list>
#include <utility>

#include "runner/report/format.hpp"
#include "text/ascii.hpp"
#include "text/utf8.hpp"

namespace runner {

namespace {

// replace_all replaces every occurrence of `from` from left to right, without
// overlap.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t found = text.find(from, pos);
    if (found == std::string_view::npos) break;
    out.append(text, pos, found - pos);
    out += to;
    pos = found + from.size();
  }
  out.append(text, pos, std::string_view::npos);
  return out;
}

// XmlWriter: builds a document in memory. Attribute values are escaped with
// xml_attribute_escape; element content is only ever CDATA (to_cdata).
class XmlWriter {
 public:
  using Attributes = std::initializer_list<std::pair<std::string_view, std::string_view>>;

  // How a start tag ends: ">", " >", "/>" or " />".
  enum class End { Open, OpenSpaced, Empty, EmptySpaced };

  void tag(std::string_view name, Attributes attributes, End end = End::Open) {
    text_ += '<';
    text_ += name;
    for (const auto& [key, value] : attributes) {
      text_ += ' ';
      text_ += key;
      text_ += "=\"";
      text_ += xml_attribute_escape(value);
      text_ += '"';
    }
    switch (end) {
      case End::Open:
        text_ += ">";
        break;
      case End::OpenSpaced:
        text_ += " >";
        break;
      case End::Empty:
        text_ += "/>";
        break;
      case End::EmptySpaced:
        text_ += " />";
        break;
    }
  }
  void close(std::string_view name) {
    text_ += "</";
    text_ += name;
    text_ += '>';
  }
  void cdata(std::string_view content) { text_ += to_cdata(content); }
  void raw(std::string_view markup) { text_ += markup; }

  std::string& text() { return text_; }

 private:
  std::string text_;
};

}  // namespace

JunitNames junit_names(const check::CheckDescriptor& check) {
  const std::string_view name = check.name;
  switch (check.kind) {
    case check::CheckKind::Integration:
      return {"integration", std::string(name)};
    case check::CheckKind::Unit: {
      // The pieces are cut left to right, so in a run of three colons the
      // separator is the first two: "a:::b" is class "a", name ":b".
      std::size_t last = std::string_view::npos;
      for (std::size_t at = name.find("::"); at != std::string_view::npos;
           at = name.find("::", at + 2)) {
        last = at;
      }
      if (last == std::string_view::npos) {
        return {std::string(kJunitTopLevelClass), std::string(name)};
      }
      return {std::string(name.substr(0, last)), std::string(name.substr(last + 2))};
    }
    case check::CheckKind::DocExample: {
      constexpr std::string_view kCut = " - ";
      const std::size_t cut = name.find(kCut);
      if (cut != std::string_view::npos &&
          name.find(kCut, cut + kCut.size()) == std::string_view::npos) {
        return {std::string(text::trim_ascii_space(name.substr(0, cut))),
                std::string(text::trim_ascii_space(name.substr(cut + kCut.size())))};
      }
      break;
    }
    case check::CheckKind::Unknown:
      break;
  }
  return {"unknown", std::string(name)};
}

std::string to_cdata(std::string_view text) {
  std::string encoded = replace_all(text, "]]>", "]]]]><![CDATA[>");
  encoded = replace_all(encoded, "<?", "<]]><![CDATA[?");
  encoded = replace_all(encoded, "\n", "]]>&#xA;<![CDATA[");
  encoded = replace_all(encoded, "<![CDATA[]]>", "");
  return "<![CDATA[" + encoded + "]]>";
}

std::string xml_attribute_escape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '&':
        out += "&#x26;";
        break;
      case '<':
        out += "&#x3C;";
        break;
      case '>':
        out += "&#x3E;";
        break;
      case '"':
        out += "&#x22;";
        break;
      case '\n':
        out += "&#xA;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

JunitReport::JunitReport(TerminalWriter& out) : out_(out) {}

platform::Status<> JunitReport::on_run_start(std::uint64_t /*count*/,
                                             std::optional<std::uint64_t> /*shuffle_seed*/) {
  ZL_TRY(out_.write(R"(<?xml version="1.0" encoding="UTF-8"?>)"));
  return out_.flush();
}

platform::Status<> JunitReport::on_check_result(const CompletedCheck& completed,
                                                const RunState& /*state*/) {
  results_.push_back(StoredResult{*completed.descriptor, completed.outcome,
                                  completed.exec_time.value_or(Duration::zero()),
                                  completed.captured});
  return {};
}

platform::Result<bool> JunitReport::on_run_finish(const RunState& state) {
  using Kind = CheckOutcome::Kind;
  using End = XmlWriter::End;
  XmlWriter xml;
  xml.raw("<testsuites>");
  const std::string failures = std::to_string(state.failed);
  const std::string tests = std::to_string(state.total);
  const std::string skipped = std::to_string(state.ignored);
  xml.tag("testsuite",
          {{"name", "test"},
           {"package", "test"},
           {"id", "0"},
           {"errors", "0"},
           {"failures", failures},
           {"tests", tests},
           {"skipped", skipped}},
          End::OpenSpaced);

  std::vector<StoredResult> results = std::move(results_);
  results_.clear();
  for (const StoredResult& result : results) {
    if (result.outcome.kind == Kind::Ignored) continue;
    const JunitNames names = junit_names(result.check);
    if (result.outcome.kind == Kind::Measured) {
      const std::string class_name = "benchmark::" + names.class_name;
      const std::string sum = plain_decimal(result.outcome.samples.sum);
      xml.tag("testcase", {{"classname", class_name}, {"name", names.name}, {"time", sum}},
              End::EmptySpaced);
      continue;
    }

    const std::string time = plain_seconds(result.time);
    const XmlWriter::Attributes testcase = {
        {"classname", names.class_name}, {"name", names.name}, {"time", time}};
    const bool has_output = !result.captured.empty();
    switch (result.outcome.kind) {
      case Kind::Passed:
        if (!has_output || !state.show_output) {
          xml.tag("testcase", testcase, End::Empty);
          continue;
        }
        xml.tag("testcase", testcase);
        break;
      case Kind::Failed:
        xml.tag("testcase", testcase);
        xml.tag("failure", {{"type", "assert"}}, End::Empty);
        break;
      case Kind::FailedWithMessage:
        xml.tag("testcase", testcase);
        xml.tag("failure", {{"message", result.outcome.message}, {"type", "assert"}}, End::Empty);
        break;
      case Kind::TimeLimitExceeded:
        xml.tag("testcase", testcase);
        xml.tag("failure", {{"type", "timeout"}}, End::Empty);
        xml.close("testcase");
        continue;
      case Kind::Ignored:
      case Kind::Measured:
        continue;
    }
    if (has_output) {
      xml.raw("<system-out>");
      xml.cdata(text::decode_lossy(result.captured));
      xml.raw("</system-out>");
    }
    xml.close("testcase");
  }

  xml.raw("<system-out/><system-err/>");
  xml.close("testsuite");
  xml.close("testsuites");
  xml.raw("\n");
  ZL_TRY(out_.write(xml.text()));
  ZL_TRY(out_.flush());
  return state.failed == 0;
}

}  // namespace runner
