/*
 * Splits text into words and capitalises them, each in one pass from left to right, with only the
 * space character as separator, so a tab stays inside a word.
 */
#include "words.hpp"

#include <cctype>

namespace words {

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> result;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const std::size_t end = text.find(' ', start);
    result.emplace_back(text.substr(start, end - start));
    at = end == std::string_view::npos ? text.size() : end;
  }
  return result;
}

std::string title_case(std::string_view text) {
  std::string result(text);
  bool word_start = true;
  for (char& c : result) {
    // The cast keeps negative char values out of toupper, where they are undefined.
    if (word_start && c != ' ') c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    word_start = c == ' ';
  }
  return result;
}

}  // namespace words
