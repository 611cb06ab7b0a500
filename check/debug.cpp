// Debug forms of values in failure reports (see zelvane/check/debug.hpp).
#include "zelvane/check/debug.hpp"

#include "check/public_names.hpp"

#include "platform/system.hpp"
#include "text/ascii.hpp"
#include "text/quote.hpp"

namespace zelvane {

// Writes a duration in the largest unit that it fills at least once, as an exact decimal without
// trailing zeros. For example, 1,500,000 ns gives "1.5ms".
std::string format_duration(std::chrono::nanoseconds duration) {
  const auto count = duration.count();
  const bool negative = count < 0;
  // Magnitude as unsigned so that the most negative value is handled too.
  const std::uint64_t nanos =
      negative ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  struct Unit {
    std::uint64_t size;
    std::string_view suffix;
    int decimals;
  };
  static constexpr Unit kUnits[] = {
      {1'000'000'000, "s", 9}, {1'000'000, "ms", 6}, {1'000, "\xC2\xB5s", 3}, {1, "ns", 0}};
  // Zero fills no unit, so the loop finds none and the result is "0ns".
  const Unit* unit = &kUnits[3];
  // The units run from large to small, so the first match is the largest.
  for (const Unit& u : kUnits) {
    if (nanos >= u.size) {
      unit = &u;
      break;
    }
  }
  std::string out = negative ? "-" : "";
  out += std::to_string(nanos / unit->size);
  std::uint64_t fraction = nanos % unit->size;
  if (fraction != 0) {
    std::string digits = std::to_string(fraction);
    // Puts back the leading zeros that to_string drops. For 1,000,050,000 ns the fraction 50000
    // becomes "000050000", and the trimmed result is "1.00005s", not "1.5s".
    digits.insert(0, static_cast<std::size_t>(unit->decimals) - digits.size(), '0');
    digits.erase(digits.find_last_not_of('0') + 1);
    out += '.';
    out += digits;
  }
  out += unit->suffix;
  return out;
}

std::string debug_integer(std::int64_t value) {
  return std::to_string(value);
}

// Separate from debug_integer so that values above the int64_t range do not print as negative.
std::string debug_unsigned(std::uint64_t value) {
  return std::to_string(value);
}

std::string debug_text(std::string_view text) {
  return text::quote_debug(text);
}

std::string debug_address(std::uintptr_t address) {
  std::string out = "0x";
  text::append_hex(out, address);
  return out;
}

}  // namespace zelvane

namespace platform {

std::string zelvane_debug(const ClockBeforeEpoch& error) {
  return "SystemTimeError(" + zelvane::format_duration(error.early) + ")";
}

}  // namespace platform
