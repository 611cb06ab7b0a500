// The code under check: a few word helpers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace words {

// split: the words of `text`, separated by runs of spaces.
std::vector<std::string> split(std::string_view text);

// title_case: `text` with the first letter of every word in upper case.
std::string title_case(std::string_view text);

}  // namespace words
