// The comparison of outputs with golden files.
#include "testing/golden_compare.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "platform/fs.hpp"
#include "text/ascii.hpp"

namespace zl_testing {

// Escapes bytes so that a difference in control characters shows up in a one-line test message: a
// tab becomes \x09, while bytes from 0x80 up pass through unchanged.
std::string visible(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    // Doubled so that a backslash in the text can't be mistaken for the start of an escape.
    if (ch == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += text::hex_digit(byte >> 4);
      out += text::hex_digit(byte);
    } else {
      out += ch;
    }
  }
  return out;
}

std::string first_difference(std::string_view expected, std::string_view actual,
                             std::size_t context) {
  std::size_t at = 0;
  std::size_t line = 1;
  std::size_t line_start = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
    if (expected[at] == '\n') {
      ++line;
      line_start = at + 1;
    }
    ++at;
  }
  // Equal texts give an empty string; if one is a prefix of the other, the shorter shows as <end
  // of file>.
  if (at == expected.size() && at == actual.size()) return {};
  // The part of this line around the difference, line feed included.
  const auto around = [&](std::string_view text) {
    if (at >= text.size()) return std::string("<end of file>");
    // Comparing distances keeps the unsigned `at - context` from wrapping near the start. With
    // `line_start` 100, `at` 150 and `context` 40, the excerpt starts at 110, after "...".
    const std::size_t from = at - line_start > context ? at - context : line_start;
    std::size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::size_t to = end - at > context ? at + context : end;
    return (from > line_start ? "..." : "") + visible(text.substr(from, to - from)) +
           (to < end ? "..." : "");
  };
  return "first difference in line " + std::to_string(line) + ", column " +
         std::to_string(at - line_start + 1) + "\n  golden: " + around(expected) +
         "\n  actual: " + around(actual);
}

// Failures are non-fatal, so the calling test goes on to its other comparisons.
void expect_golden(const std::string& path, const std::string& shown, const std::string& actual) {
  const std::string actual_path = path + ".actual";
  auto expected = platform::read_file(path);
  if (expected.ok() && expected.value() == actual) {
    // A match removes the .actual file an earlier failure left; having none to remove is no error.
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::u8path(actual_path), ignored);
    return;
  }
  // Written before the golden file's read error is looked at, so a missing golden file also leaves
  // output to copy.
  const bool written = platform::write_file_nofollow(actual_path, actual).ok();
  if (!expected.ok()) {
    ADD_FAILURE() << "no golden file " << shown << " (" << expected.error().debug()
                  << "); the output is in " << shown << ".actual"
                  << (written ? "" : " (could not be written)")
                  << ": check it line by line before copying it to the golden file";
    return;
  }
  ADD_FAILURE() << "output differs from " << shown << "; "
                << first_difference(expected.value(), actual) << "\n  see: diff -u " << shown << " "
                << shown << ".actual" << (written ? "" : " (could not be written)");
}

}  // namespace zl_testing
