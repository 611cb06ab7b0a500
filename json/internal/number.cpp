// The general conversion of numbers (see json/internal/number.hpp).
#include "json/internal/number.hpp"

#include <charconv>
#include <system_error>

namespace json::internal {

Number convert_slowly(const char* start, const char* stop, std::int64_t magnitude, bool negative) {
  double value = 0;
  const auto parsed = std::from_chars(start, stop, value);
  if (parsed.ec == std::errc::result_out_of_range) {
    // Too large or too small: the power of ten of the first significant
    // digit tells which (the two lie hundreds of powers apart).
    if (magnitude >= 0) return number_error(ErrorCode::NumberOutOfRange);
    value = negative ? -0.0 : 0.0;
  } else if (parsed.ec != std::errc() || parsed.ptr != stop) {
    // Unreachable: the grammar was checked while scanning.
    return number_error(ErrorCode::InvalidNumber);
  }
  return float_number(value);
}

}  // namespace json::internal
