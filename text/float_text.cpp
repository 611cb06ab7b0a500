// Shortest decimal text of a double (see text/float_text.hpp).
#include "text/float_text.hpp"

#include <charconv>
#include <system_error>

namespace text {

ShortestDigits shortest_digits(double value) noexcept {
  // std::to_chars gives the shortest round-trip form as "[-]d[.ddd]e(+|-)dd".
  char buffer[32];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  ShortestDigits d;
  if (written.ec != std::errc()) return d;  // not reached: 32 bytes hold every double
  const char* p = buffer;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  // The scientific form of a finite value has an 'e', which ends this loop; "inf" and "nan" have
  // none, so callers must keep them out. 2.5e-07 leaves '2' and '5' in `digits`.
  for (; *p != 'e'; ++p) {
    if (*p != '.') d.digits[d.count++] = *p;
  }
  ++p;  // 'e'
  const bool negative_exponent = *p++ == '-';
  int exponent = 0;
  // std::to_chars writes no terminating NUL, so written.ptr marks the end. Leading zeros drop out:
  // "07" gives 0 * 10 + 7 = 7.
  for (; p != written.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  d.exponent = negative_exponent ? -exponent : exponent;
  return d;
}

void append_plain_decimal(std::string& out, const ShortestDigits& d, WholeForm whole) {
  if (d.negative) out += '-';
  const std::string_view digits = d.significand();
  // `point` digits stand before the decimal point.
  const long point = static_cast<long>(d.exponent) + 1;
  const long count = static_cast<long>(digits.size());
  // For 0.00012 the digits are "12" and the exponent is -4, so `point` is -3 and three zeros
  // follow "0."; for 0.5 `point` is 0 and none do.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    // Equality belongs here, since no digit is left to follow the point. 1200 has digits "12" and
    // exponent 3: `point` is 4, `count` is 2, and two zeros are appended.
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
    if (whole == WholeForm::PointZero) out += ".0";
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
}

void append_exponent_decimal(std::string& out, const ShortestDigits& d) {
  if (d.negative) out += '-';
  const std::string_view digits = d.significand();
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += d.exponent < 0 ? "e-" : "e+";
  char exponent[8];
  const unsigned magnitude = static_cast<unsigned>(d.exponent < 0 ? -d.exponent : d.exponent);
  const std::to_chars_result end = std::to_chars(exponent, exponent + sizeof exponent, magnitude);
  out.append(exponent, end.ptr);
}

}  // namespace text
