/*
 * Holds a constant table of outcome words and colours and finds a row by using the outcome kind as
 * the array index. That is right only while row i holds the kind whose value is i, which a
 * compile-time check enforces.
 */
#include "runner/report/outcome_words.hpp"

#include <array>
#include <cstddef>

namespace runner {

namespace {

using Kind = CheckOutcome::Kind;

struct Row {
  Kind kind;
  OutcomeWords words;
};

// One row per outcome, in the order of CheckOutcome::Kind.
constexpr std::array<Row, 6> kRows = {{
    {Kind::Passed, {"ok", color::kGreen, "ok", "ok", ".", ""}},
    {Kind::Failed, {"FAILED", color::kRed, "failed", "failed", "", "assert"}},
    {Kind::FailedWithMessage, {"FAILED", color::kRed, "failed", "failed", "", "assert"}},
    {Kind::Ignored, {"ignored", color::kYellow, "ignored", "ignored", "i", ""}},
    {Kind::Measured, {"bench", color::kCyan, "", "", "", ""}},
    {Kind::TimeLimitExceeded,
     {"FAILED (time limit exceeded)", color::kRed, "failed (time limit exceeded)", "failed", "",
      "timeout"}},
}};

constexpr bool rows_in_kind_order() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (static_cast<std::size_t>(kRows[i].kind) != i) return false;
  }
  return true;
}
static_assert(rows_in_kind_order(), "one row per outcome, in the order of CheckOutcome::Kind");

}  // namespace

// The reference points into the static table, so it stays valid throughout. The index has no range
// check: kind must be one that has a row.
const OutcomeWords& outcome_words(Kind kind) {
  return kRows[static_cast<std::size_t>(kind)].words;
}

}  // namespace runner
