// The one comparison of an output with a stored golden file, for the
// whole-program golden tests and the unit tests that keep a golden file: on a
// difference it names the first differing place (line, column and the bytes
// around it, so a one-line JUnit document shows where it differs too) and
// writes the actual output beside the golden file for review.
#pragma once

#include <string>
#include <string_view>

namespace zl_testing {

// visible: `text` with backslashes and control characters spelled out
// ("\\", "\x0a"), for messages.
std::string visible(std::string_view text);

// first_difference: where `actual` first differs from `expected`: its line
// and column (both from 1, the column counted in bytes) and, for each side,
// the text of that line around it: up to `context` bytes before and after,
// cut parts marked "...". Empty when both are equal.
std::string first_difference(std::string_view expected, std::string_view actual,
                             std::size_t context = 40);

// expect_golden compares `actual` with the golden file at `path`, named
// `shown` in messages (e.g. "testing/golden/help.stdout"). On a difference
// (or a missing golden file) it writes `path`.actual and adds a test failure
// with the first difference; a stale .actual of an earlier failure is
// removed when the output matches again.
void expect_golden(const std::string& path, const std::string& shown, const std::string& actual);

}  // namespace zl_testing
