// Checks in a second file, with their own defaults: the path that reports
// print for this file and the kind of its checks.
#include <optional>
#include <string_view>

#include <zelvane/check.hpp>

namespace numbers {

constexpr zelvane::FileDefaults kCheckFileDefaults{"numbers_checks.cpp", zelvane::CheckKind::Unit};

std::optional<int> parse_digit(char c) {
  if (c < '0' || c > '9') return std::nullopt;
  return c - '0';
}

CHECK_TEST(parse_digit_reads_decimal_digits) {
  CHECK_ASSERT_EQ(CHECK_UNWRAP_MSG(parse_digit('7'), "a digit"), 7);
  CHECK_ASSERT_EQ(parse_digit('x'), std::optional<int>());
}

}  // namespace numbers
