// The quoted debug form of a text, as failure reports print values:
// a double quote, the text with \" \\ \t \r \n \0 escaped and combining marks
// and characters that are not printable written \u{hex}, a double quote.
#pragma once

#include <string>
#include <string_view>

namespace text {

// quote_debug: `text` must be UTF-8 (invalid bytes are first replaced with
// U+FFFD).
std::string quote_debug(std::string_view text);

}  // namespace text
