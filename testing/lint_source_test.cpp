// The locations that tests/lint.cpp records for its expectations must point
// at the expectation calls in that file, and the check markers must stand at
// column 1 (the markers derive the name's column from that).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/path_constants.hpp"
#include "platform/system.hpp"
#include "testing/run_program.hpp"

namespace {

// Splits at each newline and drops it. What follows the last newline counts as a line too, which
// is why the loop still runs when at equals the size: "a\n" gives "a" and "", and an empty text
// gives one empty line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// An unreadable file is a non-fatal failure here and yields an empty text, so the calling test
// carries on with no source to look at.
std::string lint_source() {
  const std::string path =
      platform::join_path(platform::join_path(ZL_SOURCE_DIR, "tests"), "lint.cpp");
  auto text = platform::read_file(path);
  EXPECT_TRUE(text.ok()) << path;
  return text.ok() ? text.value() : std::string();
}

// The open parenthesis keeps check::assert_eq( from matching check::assert_eq_msg(. Entries must
// start with c or r, because the scan between a location and its use tries no other letters.
const char* const kCalls[] = {"check::assert_true(", "check::assert_that(", "check::assert_eq(",
                              "check::assert_eq_msg(", "check::unwrap(", "check::expect(",
                              "run_tool("};

// call_at: the expectation call that starts at `offset`, or empty.
std::string call_at(const std::string& text, std::size_t offset) {
  for (const char* call : kCalls) {
    if (text.compare(offset, std::string(call).size(), call) == 0) return call;
  }
  return {};
}

TEST(LintSource, EveryRecordedLocationPointsAtItsExpectationCall) {
  const std::string text = lint_source();
  const std::vector<std::string> lines = lines_of(text);
  std::vector<std::size_t> line_starts;
  // The order in the increment matters: offset grows by the current line's size, plus one for its
  // newline, before i moves on. A first line of 6 characters puts the second at offset 7.
  for (std::size_t i = 0, offset = 0; i < lines.size(); offset += lines[i].size() + 1, ++i) {
    line_starts.push_back(offset);
  }
  // The word boundary keeps longer names that end in "at", such as format(1, 2), from matching.
  const std::regex location(R"(\bat\((\d+), (\d+)\))");
  int checked = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), location);
       it != std::sregex_iterator(); ++it) {
    const std::size_t line = std::stoul((*it)[1]);
    const std::size_t column = std::stoul((*it)[2]);
    const auto use = static_cast<std::size_t>(it->position());
    SCOPED_TRACE("at(" + std::to_string(line) + ", " + std::to_string(column) + ")");
    // These bounds come before the indexing because the values are unsigned: a line of 0 would
    // wrap around in line - 1.
    ASSERT_GE(line, 1u);
    ASSERT_LE(line, lines.size());
    ASSERT_GE(column, 1u);
    ASSERT_LE(column, lines[line - 1].size());
    // Line and column count from 1, offsets from 0: column 3 of a line that starts at offset 7 is
    // 7 + 3 - 1 = 9.
    const std::size_t offset = line_starts[line - 1] + column - 1;
    EXPECT_NE(call_at(text, offset), "") << "no expectation call at that place: "
                                         << lines[line - 1];
    ASSERT_LT(offset, use) << "the location lies after its use";
    // No other expectation call starts between the located call and the use.
    for (std::size_t i = offset + 1; i < use; ++i) {
      if (text[i] == 'c' || text[i] == 'r') {
        const std::string other = call_at(text, i);
        // A match right after a letter, digit, underscore or colon is the tail of a longer name,
        // such as my_run_tool(, and does not count as another call.
        EXPECT_TRUE(other.empty() || (i > 0 && (std::isalnum(static_cast<unsigned char>(text[i - 1])) ||
                                               text[i - 1] == '_' || text[i - 1] == ':')))
            << "another call " << other << " lies between the location and its use";
      }
    }
    // Counted so that the test cannot pass on an empty text or a pattern that matches nothing.
    ++checked;
  }
  // The three checks and their fixtures state 30 expectations or more.
  EXPECT_GE(checked, 30);
}

TEST(LintSource, CheckMarkersStandAtColumnOne) {
  const std::vector<std::string> lines = lines_of(lint_source());
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    const std::size_t marker = line.find("CHECK_TEST(");
    if (marker == std::string::npos) continue;
    EXPECT_EQ(marker, 0u) << line;
    // 11 is the length of "CHECK_TEST(". The name ends at a comma when more arguments follow it,
    // otherwise at the closing parenthesis.
    const std::size_t end = line.find_first_of(",)", 11);
    ASSERT_NE(end, std::string::npos);
    names.push_back(line.substr(11, end - 11));
  }
  EXPECT_THAT(names, ::testing::ElementsAre("lint_clean_manifest_exits_zero_and_emits_prompt",
                                            "lint_emits_deterministic_findings_and_exits_nonzero",
                                            "lint_json_output_carries_findings_and_agent_prompt"));
}

}  // namespace

namespace {

// The spans in the program's JSON listing cover each check's name where the
// check is declared.
TEST(LintSource, ListedSpansCoverTheNamesInTheSource) {
  const testing::ProgramResult r = testing::run_program(
      testing::build_path("zelvane-lint-checks"), {"--list", "--format", "json", "-Z",
                                                   "unstable-options"},
      {{"CHECK_PREVIEW", "1"}});
  ASSERT_EQ(r.exit_code, std::optional<std::int32_t>(0)) << r.stderr_bytes;
  const std::vector<std::string> source = lines_of(lint_source());
  // Expects the fields in this order on one output line. Lines that do not match are skipped, so a
  // name with a digit would show up only as missing from the final list.
  const std::regex discovered(
      R"re("name": "([a-z_]+)".*"source_path": "([^"]+)", "start_line": (\d+), "start_col": (\d+), "end_line": (\d+), "end_col": (\d+))re");
  std::vector<std::string> names;
  for (const std::string& line : lines_of(r.stdout_bytes)) {
    std::smatch m;
    if (!std::regex_search(line, m, discovered)) continue;
    const std::string name = m[1];
    SCOPED_TRACE(name);
    names.push_back(name);
    // The value is compared as raw JSON text, where a single backslash in the path is written as
    // two.
    EXPECT_EQ(m[2].str(), platform::kPathSeparator == '/' ? "tests/lint.cpp" : "tests\\\\lint.cpp");
    const std::size_t line_no = std::stoul(m[3]);
    EXPECT_EQ(m[5].str(), m[3].str());
    ASSERT_GE(line_no, 1u);
    ASSERT_LE(line_no, source.size());
    const std::size_t start = std::stoul(m[4]);
    const std::size_t end = std::stoul(m[6]);
    ASSERT_GE(start, 1u);
    ASSERT_GE(end, start);
    // The end column is exclusive: a 4-letter name at column 12 ends at 16, giving substr(11, 4).
    EXPECT_EQ(source[line_no - 1].substr(start - 1, end - start), name);
    EXPECT_EQ(source[line_no - 1].substr(0, start - 1), "CHECK_TEST(");
  }
  EXPECT_THAT(names, ::testing::ElementsAre("lint_clean_manifest_exits_zero_and_emits_prompt",
                                            "lint_emits_deterministic_findings_and_exits_nonzero",
                                            "lint_json_output_carries_findings_and_agent_prompt"));
}

}  // namespace
