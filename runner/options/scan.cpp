/*
 * Turns an argument list into per-option occurrences, and lays out the help text of the same
 * table. A scan is one left-to-right pass: scan_options builds a Scanner whose cursor next_ is
 * shared by the main loop and the two option parsers, so a parser that needs a value takes the
 * next argument itself. Each occurrence is filed under the index of its table entry, and the
 * OptionMatches queries map a name back to that index. The help half uses no scan state: it builds
 * one block per entry and wraps each description into rows.
 */
#include "runner/options/scan.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "text/ascii.hpp"
#include "text/utf8.hpp"

namespace runner {

namespace {

// Width of the name column of a help block, and the widest description row.
constexpr std::size_t kDescriptionColumn = 24;
constexpr std::size_t kRowWidth = 54;

// character_length: the byte length of the character starting at group[0],
// clipped to the group. A byte that cannot start a well-formed sequence counts
// as one character of its own.
std::size_t character_length(std::string_view group) {
  // The group must not be empty, as its first byte is read here. The cast keeps bytes from 0x80 up
  // from turning negative where char is signed.
  const int announced = text::sequence_length(static_cast<unsigned char>(group[0]));
  // The length is never 0, so the loop in scan_short always shrinks its group and ends.
  const std::size_t length = announced > 0 ? static_cast<std::size_t>(announced) : 1;
  // A sequence cut short by the end of the argument keeps what is there: E2 82 announces three
  // bytes but yields 2.
  return length < group.size() ? length : group.size();
}

// wrap_description: the rows of a description. Each line is filled on its
// own, greedily, with words joined by one space into rows of at most 54
// bytes; a longer word stands alone on its row. Lines without words vanish.
std::vector<std::string> wrap_description(std::string_view description) {
  std::vector<std::string> rows;
  std::string_view rest = text::trim_ascii_space(description);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // The last line needs its own case: npos + 1 wraps to 0, and the same text would be read again
    // without end.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);

    std::string row;
    std::size_t pos = 0;
    while (pos < line.size()) {
      while (pos < line.size() && text::is_ascii_space(line[pos])) ++pos;
      const std::size_t start = pos;
      while (pos < line.size() && !text::is_ascii_space(line[pos])) ++pos;
      const std::string_view word = line.substr(start, pos - start);
      // Only white space was left on the line; going on would add a stray space to the row.
      if (word.empty()) break;
      // The 1 is the joining space: a one-byte word fits a 52-byte row (52 + 1 + 1 = 54) but not a
      // 53-byte one.
      if (!row.empty() && row.size() + 1 + word.size() <= kRowWidth) {
        row += ' ';
        row += word;
      } else {
        if (!row.empty()) rows.push_back(std::move(row));
        row.assign(word);
      }
    }
    if (!row.empty()) rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

// --- OptionTable -------------------------------------------------------------

// table_misuse ends the program on a mistake of the table's author or of a
// query in the code; such a mistake can never come from the command line.
[[noreturn]] void detail::table_misuse(std::string_view what, std::string_view name) {
  std::string line = "option table misuse: ";
  line += what;
  line += " '";
  line += name;
  line += "'\n";
  std::fputs(line.c_str(), stderr);
  std::abort();
}

std::optional<std::size_t> OptionTable::find_short(std::string_view name) const {
  // Entries without a short name store an empty one, so an empty query would match the first of
  // them.
  if (name.empty()) return std::nullopt;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].short_name == name) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> OptionTable::find_long(std::string_view name) const {
  // An empty name does arrive here, from "--=v"; without this test it would match an entry that
  // has only a short name.
  if (name.empty()) return std::nullopt;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].long_name == name) return i;
  }
  return std::nullopt;
}

// The order of the two lookups cannot change the result, since validated short names have at most
// one byte and long names at least two.
std::optional<std::size_t> OptionTable::find(std::string_view name) const {
  if (auto index = find_long(name)) return index;
  return find_short(name);
}

// --- OptionMatches -----------------------------------------------------------

OptionMatches::OptionMatches(const OptionTable& table)
    : table_(table), occurrences_(table.size()) {}

std::size_t OptionMatches::index_of(std::string_view name) const {
  if (auto index = table_.find(name)) return *index;
  detail::table_misuse("query for an option that is not in the table:", name);
}

bool OptionMatches::occurred(std::string_view name) const {
  return !occurrences_[index_of(name)].empty();
}

std::size_t OptionMatches::count(std::string_view name) const {
  return occurrences_[index_of(name)].size();
}

// A flag that was given yields an empty text, not nullopt, because its occurrence is stored as
// one.
std::optional<std::string> OptionMatches::value(std::string_view name) const {
  const auto& found = occurrences_[index_of(name)];
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::vector<std::string> OptionMatches::values(std::string_view name) const {
  return occurrences_[index_of(name)];
}

// --- ScanError ---------------------------------------------------------------

std::string ScanError::message() const {
  switch (code) {
    case Code::UnrecognizedOption:
      return "Unrecognized option: '" + name + "'";
    case Code::ArgumentMissing:
      return "Argument to option '" + name + "' missing";
    case Code::UnexpectedArgument:
      return "Option '" + name + "' does not take an argument";
    case Code::OptionDuplicated:
      return "Option '" + name + "' given more than once";
  }
  return {};
}

// --- scanning ----------------------------------------------------------------

class Scanner {
 public:
  Scanner(const OptionTable& table, const std::vector<std::string>& args)
      : table_(table), args_(args), matches_(table) {}

  // Runs once per Scanner, since success moves the matches out.
  platform::Result<OptionMatches, ScanError> run() {
    while (next_ < args_.size()) {
      // The cursor moves on before the argument is parsed, so the parsers find next_ at the
      // argument that could be a value.
      const std::string& arg = args_[next_++];
      // Tested before the "--" prefix, or it would be parsed as a long option with an empty name.
      // A "--" taken as an option's value never gets here: "--beta --" gives beta the value "--".
      if (arg == "--") {
        while (next_ < args_.size()) matches_.free_.push_back(args_[next_++]);
        break;
      }
      if (arg.size() < 2 || arg[0] != '-') {
        matches_.free_.push_back(arg);
        continue;
      }
      std::optional<ScanError> error = arg[1] == '-' ? scan_long(std::string_view(arg).substr(2))
                                                     : scan_short(std::string_view(arg).substr(1));
      if (error) return platform::err(std::move(*error));
    }
    // occurrences_ runs parallel to the table's entries, so "-a --alpha" counts as two uses of one
    // entry.
    for (std::size_t i = 0; i < table_.size(); ++i) {
      const OptionSpec& entry = table_.entries()[i];
      if (entry.kind != OptionKind::RepeatableValue && matches_.occurrences_[i].size() > 1) {
        const std::string_view name = entry.long_name.empty() ? entry.short_name : entry.long_name;
        return platform::err(ScanError{ScanError::Code::OptionDuplicated, std::string(name)});
      }
    }
    return std::move(matches_);
  }

 private:
  // scan_long handles the text after "--": "name" or "name=value".
  std::optional<ScanError> scan_long(std::string_view body) {
    // Only the first '=' splits, so "beta=x=y" gives the name beta and the value "x=y".
    const std::size_t eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    // Being optional keeps "--beta=", an empty value, apart from "--beta", which takes the next
    // argument.
    std::optional<std::string> attached;
    if (eq != std::string_view::npos) attached = std::string(body.substr(eq + 1));

    const std::optional<std::size_t> index =
        name.size() == 1 ? table_.find_short(name) : table_.find_long(name);
    if (!index) return ScanError{ScanError::Code::UnrecognizedOption, std::string(name)};
    const OptionSpec& entry = table_.entries()[*index];
    if (!entry.takes_value()) {
      if (attached) return ScanError{ScanError::Code::UnexpectedArgument, std::string(name)};
      matches_.occurrences_[*index].emplace_back();
      return std::nullopt;
    }
    if (!attached) {
      if (next_ >= args_.size()) {
        return ScanError{ScanError::Code::ArgumentMissing, std::string(name)};
      }
      // Taken as it stands, even with a leading dash: "--beta --alpha" gives beta the value
      // "--alpha" and does not count alpha.
      attached = args_[next_++];
    }
    matches_.occurrences_[*index].push_back(std::move(*attached));
    return std::nullopt;
  }

  // scan_short handles the text after "-": a group of short options.
  std::optional<ScanError> scan_short(std::string_view group) {
    while (!group.empty()) {
      const std::string_view name = group.substr(0, character_length(group));
      // Removed before the lookup, so that group already holds what would be the value: in "-abv",
      // a is a flag and b then finds "v".
      group.remove_prefix(name.size());
      const std::optional<std::size_t> index = table_.find_short(name);
      if (!index) return ScanError{ScanError::Code::UnrecognizedOption, std::string(name)};
      const OptionSpec& entry = table_.entries()[*index];
      if (!entry.takes_value()) {
        matches_.occurrences_[*index].emplace_back();
        continue;
      }
      if (!group.empty()) {
        matches_.occurrences_[*index].emplace_back(group);
        return std::nullopt;
      }
      if (next_ >= args_.size()) {
        return ScanError{ScanError::Code::ArgumentMissing, std::string(name)};
      }
      // The group is empty at this point, so the loop ends after this value.
      matches_.occurrences_[*index].push_back(args_[next_++]);
    }
    return std::nullopt;
  }

  // Both references must outlive the scan; the result keeps its own table view and copies of the
  // texts.
  const OptionTable& table_;
  const std::vector<std::string>& args_;
  std::size_t next_ = 0;
  OptionMatches matches_;
};

platform::Result<OptionMatches, ScanError> scan_options(const OptionTable& table,
                                                        const std::vector<std::string>& args) {
  return Scanner(table, args).run();
}

// --- help layout -------------------------------------------------------------

std::string format_option_block(const OptionTable& table, std::size_t index) {
  const OptionSpec& entry = table.entries()[index];
  bool any_short = false;
  // One short name anywhere in the table shifts all blocks, so the long names line up.
  for (const auto& other : table.entries()) any_short = any_short || !other.short_name.empty();

  std::string block = "    ";
  if (!entry.short_name.empty()) {
    block += '-';
    block += entry.short_name;
    // "-h, " is four bytes wide, the same as the blanks that stand in for a missing short name.
    block += entry.long_name.empty() ? " " : ", ";
  } else if (any_short) {
    block += "    ";
  }
  if (!entry.long_name.empty()) {
    block += "--";
    block += entry.long_name;
    block += ' ';
  }
  if (entry.takes_value()) block += entry.hint;

  const std::string indent(kDescriptionColumn, ' ');
  // Strictly less, so at least one space precedes the description: a 23-byte header is padded by
  // one, a 24-byte header sends the description to the next line.
  if (block.size() < kDescriptionColumn) {
    block.resize(kDescriptionColumn, ' ');
  } else {
    block += '\n';
    block += indent;
  }

  const std::vector<std::string> rows = wrap_description(entry.description);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The first row continues the header, which already ends at the description column; without
    // rows the padded header stands alone.
    if (i > 0) {
      block += '\n';
      block += indent;
    }
    block += rows[i];
  }
  return block;
}

std::string format_option_help(const OptionTable& table, std::string_view brief) {
  std::string text(brief);
  text += "\n\nOptions:\n";
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i > 0) text += '\n';
    text += format_option_block(table, i);
  }
  // Added even for an empty table, so the brief "B" gives "B", an empty line, "Options:" and
  // another empty line.
  text += '\n';
  return text;
}

}  // namespace runner
