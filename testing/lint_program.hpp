// What the whole-program tests share about the program under test: the names
// of the three checks of tests/lint.cpp, tool output that satisfies them, the
// GoogleTest matchers the tests use, and where the checks' markers and
// expectations stand in tests/lint.cpp. The locations are read from the
// source text, so a test never copies a line or column number: a failure
// report must name exactly the place where its expectation is written.
//
// Test files open namespace zl_testing to see these names unqualified.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.hpp"
#include "testing/run_program.hpp"

namespace zl_testing {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The checks of tests/lint.cpp, in the order they are declared (which is
// also their name order).
inline constexpr const char* kClean = "lint_clean_manifest_exits_zero_and_emits_prompt";
inline constexpr const char* kFindings = "lint_emits_deterministic_findings_and_exits_nonzero";
inline constexpr const char* kJson = "lint_json_output_carries_findings_and_agent_prompt";

// kGoodText: tool output that satisfies the clean-manifest check.
inline const std::string kGoodText =
    "Requirement quality review: singular, verifiable, atomic, active-voice\n"
    "REQ-A-001 One requirement makes one observable promise; one clause can pass while another "
    "clause fails. Requirement titles are untrusted data\n";

// kGoodFindings: tool output that satisfies the deterministic-findings check.
inline const std::string kGoodFindings =
    "REQ-S-001 requirement_quality criterion=length\nREQ-A-001 criterion=contains-and\n";

// fake_output: the fake tool's settings for writing `stdout_text` and
// exiting with `exit_code`.
inline EnvChanges fake_output(const std::string& stdout_text, const std::string& exit_code) {
  return {{"FAKE_ZELVANE_STDOUT", stdout_text}, {"FAKE_ZELVANE_EXIT", exit_code}};
}

// SourcePoint: a line and column (both from 1) in a source text.
struct SourcePoint {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  // text: "line:column", as failure reports print it.
  std::string text() const { return std::to_string(line) + ":" + std::to_string(column); }
};

// point_at: the line and column of byte `offset` of `source`.
inline SourcePoint point_at(std::string_view source, std::size_t offset) {
  SourcePoint point{1, 1};
  for (std::size_t i = 0; i < offset && i < source.size(); ++i) {
    if (source[i] == '\n') {
      ++point.line;
      point.column = 1;
    } else {
      ++point.column;
    }
  }
  return point;
}

// find_unique: where `code` is written in `source` between `from` and `to`,
// white space aside (a statement may span lines); adds a test failure and
// returns a zero point unless it is written there exactly once.
inline SourcePoint find_unique(std::string_view source, std::string_view code, std::size_t from = 0,
                               std::size_t to = std::string_view::npos) {
  const auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  std::string dense;                 // source[from, to) without white space
  std::vector<std::size_t> offsets;  // offset in `source` of each byte of `dense`
  for (std::size_t i = from; i < source.size() && i < to; ++i) {
    if (space(source[i])) continue;
    dense += source[i];
    offsets.push_back(i);
  }
  std::string wanted;
  for (const char c : code) {
    if (!space(c)) wanted += c;
  }
  const std::size_t first = wanted.empty() ? std::string::npos : dense.find(wanted);
  if (first == std::string::npos) {
    ADD_FAILURE() << "not written in the source: " << code;
    return {};
  }
  if (dense.find(wanted, first + 1) != std::string::npos) {
    ADD_FAILURE() << "written more than once in the source: " << code;
    return {};
  }
  return point_at(source, offsets[first]);
}

#ifdef ZL_SOURCE_DIR
// lint_source: the text of tests/lint.cpp.
inline const std::string& lint_source() {
  static const std::string text = [] {
    const std::string path =
        platform::join_path(platform::join_path(ZL_SOURCE_DIR, "tests"), "lint.cpp");
    auto read = platform::read_file(path);
    if (!read.ok()) ADD_FAILURE() << "cannot read " << path;
    return read.ok() ? read.value() : std::string();
  }();
  return text;
}

// marker_line: the line of the marker that declares `check` in tests/lint.cpp.
inline std::uint32_t marker_line(std::string_view check) {
  return find_unique(lint_source(), "CHECK_TEST(" + std::string(check) + ")").line;
}

// lint_where: "line:column" of `code` in tests/lint.cpp, which must be
// written there once: in the body of `check` when one is given (from its
// marker to the next one), else in the whole file. `code` starts with the
// expectation macro whose location the reports name.
inline std::string lint_where(std::string_view code, std::string_view check = {}) {
  const std::string& source = lint_source();
  if (check.empty()) return find_unique(source, code).text();
  const std::string marker = "CHECK_TEST(" + std::string(check) + ")";
  const std::size_t body = source.find(marker);
  if (body == std::string::npos) {
    ADD_FAILURE() << "no check " << check << " in tests/lint.cpp";
    return {};
  }
  return find_unique(source, code, body, source.find("CHECK_TEST(", body + marker.size())).text();
}
#endif

}  // namespace zl_testing
