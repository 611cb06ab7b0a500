// Reader of compiled terminal descriptions. Layout of a file (all integers
// little-endian):
//   header      six signed 16-bit integers: magic, names size, boolean count,
//               number count, string offset count, string table size
//   names       names size bytes, "|"-separated, ending in NUL
//   booleans    one byte each
//   (one alignment byte when names size + boolean count is odd)
//   numbers     16-bit (magic 0432) or 32-bit (magic 01036) each
//   offsets     unsigned 16-bit each, into the string table
//   string table
//   (extended sections, ignored)
#include "runner/term/description.hpp"

#include <cstddef>

#include "runner/term/terminfo_names.hpp"
#include "text/utf8.hpp"

namespace runner {

namespace {

// Octal, as in the layout above: 0432 is 0x011A, stored as the bytes 1A 01, and 01036 is 0x021E,
// stored as 1E 02.
constexpr int kMagic16 = 0432;
constexpr int kMagic32 = 01036;
// Offsets are read unsigned, so the special values -1 and -2 appear as 0xFFFF and 0xFFFE.
constexpr std::uint16_t kAbsentOffset = 0xFFFF;
constexpr std::uint16_t kEmptyOffset = 0xFFFE;
// The name of the obsolete booleans and numbers that have no short name; they
// are not stored.
constexpr std::string_view kPlaceholder = "_";

// Cursor: reads little-endian integers from a byte range; every read checks
// the remaining length first.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

  bool take(std::size_t count, std::string_view& out) {
    // pos_ never passes the end, so the subtraction cannot wrap, and comparing with what remains
    // avoids an overflow in pos_ + count. A refused read leaves both pos_ and out as they were, so
    // callers must not use out after false.
    if (count > bytes_.size() - pos_) return false;
    out = bytes_.substr(pos_, count);
    pos_ += count;
    return true;
  }
  bool skip(std::size_t count) {
    std::string_view ignored;
    return take(count, ignored);
  }
  bool u16(std::uint16_t& out) {
    std::string_view b;
    if (!take(2, b)) return false;
    out = static_cast<std::uint16_t>(byte(b, 0) | (byte(b, 1) << 8));
    return true;
  }
  bool u32(std::uint32_t& out) {
    std::string_view b;
    if (!take(4, b)) return false;
    out = byte(b, 0) | (byte(b, 1) << 8) | (byte(b, 2) << 16) | (byte(b, 3) << 24);
    return true;
  }

 private:
  // Goes through unsigned char because a plain char may be signed: 0xFF would then widen to
  // 0xFFFFFFFF and overwrite the higher bytes when the parts are combined.
  static std::uint32_t byte(std::string_view b, std::size_t i) {
    return static_cast<unsigned char>(b[i]);
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
};

using ParseResult = platform::Result<TerminalDescription, std::string>;

ParseResult fail(std::string message) {
  return platform::err(std::move(message));
}

// Empty parts are kept, so "a||b" gives three names, and a text without a bar gives one.
std::vector<std::string> split_names(std::string_view names) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t bar = names.find('|', start);
    if (bar == std::string_view::npos) {
      out.emplace_back(names.substr(start));
      return out;
    }
    out.emplace_back(names.substr(start, bar - start));
    start = bar + 1;
  }
}

}  // namespace

// The pointer refers to the value inside this description and must not outlive it. Null means the
// string is missing, which differs from a stored empty string.
const std::string* TerminalDescription::string(std::string_view name) const {
  auto it = strings.find(name);
  return it == strings.end() ? nullptr : &it->second;
}

std::optional<std::uint32_t> TerminalDescription::number(std::string_view name) const {
  auto it = numbers.find(name);
  if (it == numbers.end()) return std::nullopt;
  return it->second;
}

// Reads the sections strictly in file order, since each starts where the cursor left the one
// before. The first problem ends the parse with its message, and no partial description is
// returned.
ParseResult parse_description(std::string_view bytes) {
  Cursor in(bytes);
  std::int16_t header[6];
  for (auto& field : header) {
    std::uint16_t raw;
    if (!in.u16(raw)) return fail("file is shorter than its header");
    field = static_cast<std::int16_t>(raw);
  }
  const bool wide_numbers = header[0] == kMagic32;
  if (header[0] != kMagic16 && !wide_numbers) {
    return fail("invalid magic number " + std::to_string(header[0]));
  }
  static constexpr const char* kSizeNames[5] = {"names size", "boolean count", "number count",
                                                "string offset count", "string table size"};
  std::size_t sizes[5];
  for (int i = 0; i < 5; ++i) {
    const int value = header[i + 1];
    if (value < -1) return fail(std::string("negative ") + kSizeNames[i]);
    // A size of -1 stands for a section that is not there and counts as 0; anything lower was
    // refused above.
    sizes[i] = value == -1 ? 0 : static_cast<std::size_t>(value);
  }
  const auto [names_size, bool_count, num_count, str_count, table_size] = sizes;
  if (names_size < 1) return fail("names section is empty");
  // These three limits keep the later loops inside the name tables, which are indexed by position
  // in the file, and str_count inside the offsets array.
  if (bool_count > terminfo::kBooleanNames.size()) return fail("too many booleans");
  if (num_count > terminfo::kNumberNames.size()) return fail("too many numbers");
  if (str_count > terminfo::kStringNames.size()) return fail("too many strings");

  TerminalDescription out;

  std::string_view names;
  if (!in.take(names_size, names)) return fail("file ends in the names section");
  // Drops the final byte, which is checked to be NUL below. names_size is at least 1 here, so
  // neither the subtraction nor back() can fail.
  std::string_view name_text = names.substr(0, names_size - 1);
  if (!text::is_valid_utf8(name_text)) return fail("names are not valid UTF-8");
  out.names = split_names(name_text);
  if (names.back() != '\0') return fail("names section does not end in NUL");

  std::string_view booleans;
  if (!in.take(bool_count, booleans)) return fail("file ends in the boolean section");
  for (std::size_t i = 0; i < bool_count; ++i) {
    // Only the byte value 1 counts as set; other values leave the name out of the set.
    if (booleans[i] == 1 && terminfo::kBooleanNames[i] != kPlaceholder) {
      out.booleans.emplace(terminfo::kBooleanNames[i]);
    }
  }
  // The header has 12 bytes, so the numbers start at an even position once this sum is even. With
  // 3 name bytes and 2 booleans the sum is 5, and one byte is skipped.
  if ((names_size + bool_count) % 2 != 0 && !in.skip(1)) {
    return fail("file ends at the alignment byte");
  }

  for (std::size_t i = 0; i < num_count; ++i) {
    std::uint32_t value;
    bool absent;
    if (wide_numbers) {
      if (!in.u32(value)) return fail("file ends in the number section");
      absent = value == 0xFFFFFFFFu;
    } else {
      std::uint16_t narrow;
      if (!in.u16(narrow)) return fail("file ends in the number section");
      value = narrow;
      // Tested at the width of the file: after widening, a 16-bit 0xFFFF is 65535 and would no
      // longer equal the 32-bit mark.
      absent = narrow == 0xFFFFu;
    }
    if (!absent && terminfo::kNumberNames[i] != kPlaceholder) {
      out.numbers.emplace(terminfo::kNumberNames[i], value);
    }
  }

  // The first str_count entries are filled, and the loop below reads no further. The offsets have
  // to be kept because the table they point into comes after them.
  std::uint16_t offsets[terminfo::kStringNames.size()];
  for (std::size_t i = 0; i < str_count; ++i) {
    if (!in.u16(offsets[i])) return fail("file ends in the string offsets");
  }
  std::string_view table;
  if (!in.take(table_size, table)) return fail("file ends in the string table");
  for (std::size_t i = 0; i < str_count; ++i) {
    const std::uint16_t offset = offsets[i];
    if (offset == kAbsentOffset) continue;
    std::string value;
    if (offset != kEmptyOffset) {
      // With the table "ab\0cd\0", offset 3 finds the NUL at 5 and gives "cd". An offset at or
      // past the end counts as unterminated.
      const std::size_t end =
          offset < table.size() ? table.find('\0', offset) : std::string_view::npos;
      if (end == std::string_view::npos) {
        return fail("string " + std::string(terminfo::kStringNames[i]) +
                    " has no NUL before the end of the string table");
      }
      value.assign(table.substr(offset, end - offset));
    }
    // A string with kEmptyOffset arrives here with an empty value and is stored, whereas an absent
    // one was skipped.
    out.strings.emplace(terminfo::kStringNames[i], std::move(value));
  }
  // Anything after the string table (the extended capability sections) is
  // not read.
  return out;
}

// Carries just what colouring needs. In setaf and setab, %p1%d is replaced by the colour number,
// so foreground colour 1 becomes "\x1b[31m".
TerminalDescription builtin_description() {
  TerminalDescription d;
  d.names = {"cygwin"};
  d.numbers.emplace("colors", 8);
  d.strings.emplace("sgr0", "\x1b[0m");
  d.strings.emplace("bold", "\x1b[1m");
  d.strings.emplace("setaf", "\x1b[3%p1%dm");
  d.strings.emplace("setab", "\x1b[4%p1%dm");
  return d;
}

// Both colour strings are required, so a description that gives a number of colours but lacks one
// of them counts as 0. The built-in description gives 8.
std::uint32_t color_count(const TerminalDescription& description) {
  if (!description.has_string("setaf") || !description.has_string("setab")) return 0;
  return description.number("colors").value_or(0);
}

}  // namespace runner
