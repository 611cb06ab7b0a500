// TerminalDescription: the capabilities of one terminal, read from a compiled
// terminal description file (the binary terminfo format) or built in.
//
// The reader accepts only the standard sections and ignores anything after the
// string table; it checks every size against the bytes it was given, so a
// truncated or hostile file is an error and never a read out of bounds.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "zelvane/platform/result.hpp"

namespace runner {

struct TerminalDescription {
  std::vector<std::string> names;               // the "|"-separated names, first is the primary
  std::set<std::string, std::less<>> booleans;  // booleans that are set
  std::map<std::string, std::uint32_t, std::less<>> numbers;
  std::map<std::string, std::string, std::less<>> strings;  // raw bytes, unexpanded

  bool has_string(std::string_view name) const { return strings.contains(name); }
  const std::string* string(std::string_view name) const;
  std::optional<std::uint32_t> number(std::string_view name) const;
};

// parse_description reads a compiled description. The error text says what
// was wrong (for tests and diagnostics; callers treat any error as "no
// description").
platform::Result<TerminalDescription, std::string> parse_description(std::string_view bytes);

// builtin_description: the description used for the mintty console when the
// terminal named by TERM has no readable file: 8 colours, sgr0, bold, setaf
// and setab in the ANSI form.
TerminalDescription builtin_description();

// color_count: the number "colors" when the description has both "setaf" and
// "setab" (0 when "colors" is absent), else 0.
std::uint32_t color_count(const TerminalDescription& description);

}  // namespace runner
