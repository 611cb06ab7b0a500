// Numbers to test with, shared by the tests of the number scanner
// (json/internal/number_test.cpp), which read them with scan_number, and of
// the whole reader (json/reader_test.cpp), which read them as documents: the
// same tables and the same generated texts, each checked at its own level.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace json {

// ValueCase: a document and the debug form of its value.
struct ValueCase {
  std::string text;
  std::string debug;
};

// ErrorCase: a text that is no document, with the error's message and
// position.
struct ErrorCase {
  std::string text;
  const char* message;
  std::size_t line;
  std::size_t column;
};

// Numbers and the values they read as.
inline const ValueCase kNumberValues[] = {
    {"0", "Number(0)"},
    {"-5", "Number(-5)"},
    {"-0", "Number(-0.0)"},
    {"18446744073709551615", "Number(18446744073709551615)"},
    {"18446744073709551616", "Number(1.8446744073709552e+19)"},
    {"-9223372036854775808", "Number(-9223372036854775808)"},
    {"-9223372036854775809", "Number(-9.223372036854776e+18)"},
    {"1.0", "Number(1.0)"},
    {"1e0", "Number(1.0)"},
    {"1E+2", "Number(100.0)"},
    {"2.5e-3", "Number(0.0025)"},
    {"100000000000000000000000", "Number(1e+23)"},
    {"0.30000000000000004", "Number(0.30000000000000004)"},
    {"1.7976931348623157e308", "Number(1.7976931348623157e+308)"},
    {"1e-400", "Number(0.0)"},
    {"-1e-400", "Number(-0.0)"},
    {"1e-99999999999", "Number(0.0)"},
    {"0e99999999999", "Number(0.0)"},
};

// Numbers that break off, each the first number of its text.
inline const ErrorCase kNumberErrors[] = {
    // text                          message                                        line col
    {"-", "EOF while parsing a value", 1, 1},
    {"-a", "invalid number", 1, 2},
    {"- 1", "invalid number", 1, 2},
    {"01", "invalid number", 1, 2},
    {"-01", "invalid number", 1, 3},
    {"00", "invalid number", 1, 2},
    {"1.", "EOF while parsing a value", 1, 2},
    {"1.x", "invalid number", 1, 3},
    {"1.e5", "invalid number", 1, 3},
    {"[1.]", "invalid number", 1, 4},
    {"1e", "EOF while parsing a value", 1, 2},
    {"1e+", "EOF while parsing a value", 1, 3},
    {"1ex", "invalid number", 1, 3},
    {"1e-x", "invalid number", 1, 4},
    {"[1E]", "invalid number", 1, 4},
    // out of range: at the number's last byte, or at the exponent digit
    // that leaves the 32-bit range
    {"1e400", "number out of range", 1, 5},
    {"[-1e400]", "number out of range", 1, 7},
    {"1.7976931348623159e308", "number out of range", 1, 22},
    {"1" + std::string(400, '0'), "number out of range", 1, 401},
    {"1e99999999999", "number out of range", 1, 12},
};

// random_decimals: decimals around the fast path's limits (up to 19
// significant digits, powers of ten near +-22, significands near 2^53),
// each with a point or an exponent, some negative.
inline std::vector<std::string> random_decimals() {
  std::mt19937_64 random(77);
  const char* const significands[] = {"9007199254740992",  "9007199254740993",   "9007199254740991",
                                      "18014398509481984", "123456789012345678", "1"};
  std::vector<std::string> texts;
  for (int i = 0; i < 40000; ++i) {
    std::string digits;
    if (i % 5 == 0) {
      digits = significands[random() % std::size(significands)];
    } else {
      const std::size_t count = 1 + random() % 19;
      for (std::size_t d = 0; d < count; ++d) digits += static_cast<char>('0' + random() % 10);
      if (digits.size() > 1 && digits[0] == '0') digits[0] = '1';
    }
    const std::size_t point = random() % (digits.size() + 1);
    std::string text = digits.substr(0, point);
    if (text.empty()) text = "0";
    if (point < digits.size()) text += "." + digits.substr(point);
    const int exponent = static_cast<int>(random() % 61) - 30;
    if (random() % 2) text += "e" + std::to_string(exponent);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    if (random() % 3 == 0) text = "-" + text;
    texts.push_back(text);
  }
  return texts;
}

// long_significand_decimals: significands from 2^53 up to 20 digits, with
// powers of ten up to +-25 on both sides of where the 128-bit path ends, and
// decimals that lie exactly halfway between two doubles (and one unit of
// their last digit beside them). All are positive; the tests read each with
// and without a minus sign.
inline std::vector<std::string> long_significand_decimals() {
  std::mt19937_64 random(2026);
  std::vector<std::string> texts;
  for (int i = 0; i < 20000; ++i) {
    std::string digits =
        std::to_string(9007199254740992u + random() % (18446744073709551615u - 9007199254740992u));
    if (i % 3 == 0) digits.resize(std::min<std::size_t>(digits.size(), 16 + random() % 4));
    const std::size_t point = random() % (digits.size() + 1);
    std::string text = point == 0 ? "0" : digits.substr(0, point);
    text += "." + (point < digits.size() ? digits.substr(point) : "0");
    text += "e" + std::to_string(static_cast<int>(random() % 51) - 25);
    texts.push_back(text);
  }
  for (int i = 0; i < 3000; ++i) {
    // (2m + 1) / 2^(j+1) for m in [2^52, 2^53): halfway between two
    // neighbouring doubles, written with j + 1 decimals.
    const int j = i % 3;
    const std::uint64_t m = (std::uint64_t{1} << 52) + random() % (std::uint64_t{1} << 52);
    std::uint64_t scaled = 2 * m + 1;
    for (int k = 0; k <= j; ++k) scaled *= 5;
    for (const std::uint64_t value : {scaled, scaled - 1, scaled + 1}) {
      std::string text = std::to_string(value);
      text.insert(text.size() - static_cast<std::size_t>(j + 1), ".");
      texts.push_back(text);
      // The same number with its point moved into an exponent.
      std::string shifted = text;
      shifted.erase(shifted.find('.'), 1);
      texts.push_back(shifted + "e-" + std::to_string(j + 1));
    }
  }
  return texts;
}

// DigitRunCase: a number followed by a byte or two. Digits are read eight at
// a time where eight bytes can be read, so the runs have 1 to 21 digits, in
// the integer part and after a point, and the followers are every kind of
// byte (among them the bytes next to the digits and bytes from 0xFA, which
// carry when 6 is added to them).
struct DigitRunCase {
  std::string number;
  std::string follower;
  bool goes_on;  // the follower goes on with the number, rather than end it
};

inline std::vector<DigitRunCase> digit_run_cases() {
  std::mt19937_64 random(9);
  const std::string followers[] = {"", " ", ",", "e2", ".5", ":", "/", "\xFA", "\xFF", "a", "0"};
  std::vector<DigitRunCase> cases;
  for (std::size_t length = 1; length <= 21; ++length) {
    for (int round = 0; round < 4; ++round) {
      std::string digits;
      for (std::size_t d = 0; d < length; ++d) digits += static_cast<char>('0' + random() % 10);
      if (round < 2 && digits[0] == '0') digits[0] = '7';
      const std::string number = round < 2 ? digits : "0." + digits;
      for (const std::string& follower : followers) {
        const bool goes_on = follower == "e2" || follower == "0" || (follower == ".5" && round < 2);
        cases.push_back({number, follower, goes_on});
      }
    }
  }
  return cases;
}

// ReferenceNumber: what std::from_chars reads a whole number text as: an
// unsigned integer where it reads as one, else a double.
struct ReferenceNumber {
  bool is_integer;
  std::uint64_t integer;
  double value;
};

inline ReferenceNumber reference_number(const std::string& text) {
  ReferenceNumber out{false, 0, 0.0};
  const char* const end = text.data() + text.size();
  const auto as_integer = std::from_chars(text.data(), end, out.integer);
  out.is_integer = as_integer.ec == std::errc() && as_integer.ptr == end;
  if (!out.is_integer) std::from_chars(text.data(), end, out.value);
  return out;
}

}  // namespace json
