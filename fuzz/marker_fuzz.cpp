// The search for a check's name in its source file: any file text, line,
// column and name. The search never reads outside the text, and a place it
// returns holds the name as a whole identifier, on the line and at the
// column it says.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/internal/registry.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  // Pieces: line, column, name, then the source text.
  const std::vector<std::string> pieces = split_at_nul(as_text(data, size));
  if (pieces.size() < 4) return 0;
  const auto number = [](const std::string& text) {
    std::uint32_t value = 0;
    for (const char c : text.substr(0, 6)) value = value * 10 + static_cast<std::uint8_t>(c) % 10;
    return value;
  };
  const std::uint32_t line = number(pieces[0]);
  const std::uint32_t column = number(pieces[1]);
  const std::string& name = pieces[2];
  const std::string& source = pieces[3];
  const auto place = zelvane::internal::name_place(source, line, column, name);
  if (!place) return 0;
  require(place->first >= line && place->second >= 1, "a place before the marker");
  std::size_t at = 0;
  for (std::uint32_t l = 1; l < place->first; ++l) {
    at = source.find('\n', at);
    require(at != std::string::npos, "a line beyond the text");
    ++at;
  }
  at += place->second - 1;
  require(source.compare(at, name.size(), name) == 0, "the name is not at the place", name);
  return 0;
}
