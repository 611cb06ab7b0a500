// The JSON reader against a second, independent reader on the accept/refuse
// decision. Two differences are by design and are allowed here, each only
// where it applies:
//  - nesting: the reader refuses the 128th open bracket ("recursion limit
//    exceeded"); the reference has no limit;
//  - number range: the reader refuses a number whose value is beyond the
//    finite doubles ("number out of range"); the reference checks the number
//    grammar only.
// Whatever it accepts, the reader's tree must also print (debug()), a copy of
// it must print the same, and it must hold what the reference reads: the same
// members in the same (byte) order, the later of equal keys kept, the same
// strings and the same numbers (a float to the bit; "-0" is a float here and
// the integer 0 there).
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#include <nlohmann/json.hpp>
#pragma GCC diagnostic pop

#include "fuzz/fuzz_support.hpp"
#include "json/reader.hpp"

namespace {

// offset_of: the byte an error names by line and column (the end of the
// text for an error at the end).
std::size_t offset_of(std::string_view text, const json::JsonError& error) {
  std::size_t start = 0;
  for (std::size_t line = 1; line < error.line; ++line) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) return text.size();
    start = feed + 1;
  }
  return error.column == 0 ? start : start + error.column - 1;
}

// depth_at: how many brackets are open once the byte at `offset` is read,
// strings skipped (the text is valid JSON, so the count is exact).
int depth_at(std::string_view text, std::size_t offset) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i <= offset && i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return depth;
}

// beyond_doubles: the number around `offset` lies beyond the finite doubles.
bool beyond_doubles(std::string_view text, std::size_t offset) {
  auto in_number = [](char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
  };
  if (offset >= text.size() || !in_number(text[offset])) return false;
  std::size_t begin = offset;
  while (begin > 0 && in_number(text[begin - 1])) --begin;
  std::size_t end = offset;
  while (end < text.size() && in_number(text[end])) ++end;
  const std::string number(text.substr(begin, end - begin));
  return std::isinf(std::strtod(number.c_str(), nullptr));
}

// same_tree: `ours` holds what the reference read into `theirs`.
bool same_tree(const json::JsonValue& ours, const nlohmann::json& theirs) {
  using Kind = json::JsonValue::Kind;
  switch (theirs.type()) {
    case nlohmann::json::value_t::null:
      return ours.kind() == Kind::Null;
    case nlohmann::json::value_t::boolean:
      return ours.debug() == (theirs.get<bool>() ? "Bool(true)" : "Bool(false)");
    case nlohmann::json::value_t::number_unsigned:
      return ours.kind() == Kind::Unsigned && ours.debug() == "Number(" + theirs.dump() + ")";
    case nlohmann::json::value_t::number_integer:
      if (theirs.get<std::int64_t>() == 0) {
        return ours.as_float() != nullptr &&
               std::bit_cast<std::uint64_t>(*ours.as_float()) == std::bit_cast<std::uint64_t>(-0.0);
      }
      return ours.equals_int(theirs.get<std::int64_t>());
    case nlohmann::json::value_t::number_float:
      return ours.as_float() != nullptr && std::bit_cast<std::uint64_t>(*ours.as_float()) ==
                                               std::bit_cast<std::uint64_t>(theirs.get<double>());
    case nlohmann::json::value_t::string:
      return ours.equals_text(theirs.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: {
      const json::JsonArray* elements = ours.as_array();
      if (elements == nullptr || elements->size() != theirs.size()) return false;
      std::size_t i = 0;
      for (const nlohmann::json& element : theirs) {
        if (!same_tree((*elements)[i++], element)) return false;
      }
      return true;
    }
    case nlohmann::json::value_t::object: {
      const json::JsonObject* members = ours.as_object();
      if (members == nullptr || members->size() != theirs.size()) return false;
      std::size_t i = 0;
      for (const auto& [key, value] : theirs.items()) {
        const json::JsonMember& member = (*members)[i++];
        if (member.key.view() != key || !same_tree(member.value, value)) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto parsed = json::parse_json(text);
  const bool reference =
      text.find('\0') == std::string_view::npos && nlohmann::json::accept(text.begin(), text.end());
  if (parsed) {
    fuzz::require(reference, "accepted a text the reference refuses");
    // A copy lives in an arena of its own and must print the same.
    const std::string printed = parsed->debug();
    const json::JsonValue copy = *parsed;
    fuzz::require(copy.debug() == printed, "a copy prints differently", printed);
    const nlohmann::json theirs = nlohmann::json::parse(text.begin(), text.end());
    fuzz::require(same_tree(*parsed, theirs), "holds other values than the reference reads",
                  printed);
    return 0;
  }
  const json::JsonError& error = parsed.error();
  fuzz::require(error.line >= 1, "an error without a line", error.debug());
  if (!reference) return 0;
  const std::size_t offset = offset_of(text, error);
  if (error.message == "recursion limit exceeded") {
    fuzz::require(depth_at(text, offset) == 128, "refused a nesting under 128", error.debug());
  } else if (error.message == "number out of range") {
    fuzz::require(beyond_doubles(text, offset), "refused a number in range", error.debug());
  } else {
    fuzz::require(false, "refused a text the reference accepts", error.debug());
  }
  return 0;
}
