// A small table-driven command-line scanner and the layout of the option
// part of a help text.
//
// An OptionTable lists the options a program accepts; scan_options turns an
// argument list into the occurrences and values of each option plus the free
// arguments (OptionMatches), or into one of four scan errors. The scanner only
// knows the table's shape; the meaning of each option is the caller's
// (runner/options/parse.hpp). format_option_help lays out one help block per
// table entry with a 24-column description column and 54-byte rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zelvane/platform/result.hpp"

namespace runner {

enum class OptionKind : std::uint8_t {
  Flag,             // no value, at most one occurrence
  Value,            // exactly one value, at most one occurrence
  RepeatableValue,  // one value per occurrence, any number of occurrences
};

// OptionSpec: one entry of an option table. At least one of the two names is
// set; a short name is one character, a long name at least two. The texts are
// views: a table's entries are constants (string literals), so a table costs
// a program's start nothing.
struct OptionSpec {
  std::string_view short_name;
  std::string_view long_name;
  std::string_view description;  // may span several lines
  std::string_view hint;         // names the value; only for options that take one
  OptionKind kind = OptionKind::Flag;

  constexpr bool takes_value() const { return kind != OptionKind::Flag; }
};

namespace detail {
[[noreturn]] void table_misuse(std::string_view what, std::string_view name);

// validate_entry: a malformed entry (no name, a short name that is not one
// character, a one-character long name) is a programming error. In a
// constant table it stops the compile; otherwise it aborts.
constexpr void validate_entry(const OptionSpec& entry) {
  if (entry.short_name.empty() && entry.long_name.empty()) {
    table_misuse("entry without a name, described as", entry.description);
  }
  if (entry.short_name.size() > 1) {
    table_misuse("short name longer than one character", entry.short_name);
  }
  if (entry.long_name.size() == 1) table_misuse("long name of one character", entry.long_name);
}
}  // namespace detail

// OptionTable: an ordered list of entries, viewed where they are kept (the
// entries must outlive the table and every scan of it). The order is the
// order of the help blocks and of the duplicate check.
class OptionTable {
 public:
  constexpr OptionTable() = default;
  constexpr explicit OptionTable(std::span<const OptionSpec> entries) : entries_(entries) {
    for (const OptionSpec& entry : entries_) detail::validate_entry(entry);
  }

  constexpr std::span<const OptionSpec> entries() const { return entries_; }
  constexpr std::size_t size() const { return entries_.size(); }

  // find_short / find_long: the index of the entry with that name.
  std::optional<std::size_t> find_short(std::string_view name) const;
  std::optional<std::size_t> find_long(std::string_view name) const;
  // find: by long name, else by short name.
  std::optional<std::size_t> find(std::string_view name) const;

 private:
  std::span<const OptionSpec> entries_;
};

// OptionMatches: the result of a successful scan of a table, which it views.
// Queries name an option by its short or its long name; both reach the same
// entry. Naming an option that is not in the table is a programming error
// and aborts.
class OptionMatches {
 public:
  // occurred: whether the option was given at least once.
  bool occurred(std::string_view name) const;
  // count: how many times it was given.
  std::size_t count(std::string_view name) const;
  // value: the first value given, if any.
  std::optional<std::string> value(std::string_view name) const;
  // values: all values in command-line order.
  std::vector<std::string> values(std::string_view name) const;
  // free_args: the arguments that are not options, in command-line order.
  const std::vector<std::string>& free_args() const { return free_; }

 private:
  friend class Scanner;
  explicit OptionMatches(const OptionTable& table);
  std::size_t index_of(std::string_view name) const;

  OptionTable table_;
  // One list per table entry; a flag occurrence is recorded as an empty text.
  std::vector<std::vector<std::string>> occurrences_;
  std::vector<std::string> free_;
};

// ScanError: why a scan failed, with the option name as typed (without
// dashes), or for a duplicate the entry's long name (its short name when it
// has none).
struct ScanError {
  enum class Code : std::uint8_t {
    UnrecognizedOption,
    ArgumentMissing,
    UnexpectedArgument,
    OptionDuplicated,
  };
  Code code;
  std::string name;

  // message: the one-line text, without a line end.
  std::string message() const;
};

// scan_options scans `args` (the process arguments after the program path).
//  - "--" ends option scanning; everything after it is a free argument.
//  - An argument of two or more bytes that starts with "-" is an option
//    argument; anything else ("-", the empty argument) is free.
//  - "--name" or "--name=value"; a one-byte name means that short option.
//  - "-abc" is a group of short options; an option that takes a value takes
//    the rest of the group as its value, or else the next argument.
// Repeated non-repeatable options are reported after the whole list has been
// scanned, the first in table order.
platform::Result<OptionMatches, ScanError> scan_options(const OptionTable& table,
                                                        const std::vector<std::string>& args);

// format_option_help: the brief, an empty line, "Options:", one block per
// entry joined by line ends, and a final line end.
std::string format_option_help(const OptionTable& table, std::string_view brief);

// format_option_block: the help block of entry `index`, without a trailing
// line end.
std::string format_option_block(const OptionTable& table, std::size_t index);

}  // namespace runner
