// The option scanner over the runner's own option table: the input is an
// argument list (NUL-separated). A scan either succeeds, and every option can
// then be queried, or fails with a message that names an option as it was
// typed (or, for a duplicate, as the table names it); the message is one line
// unless the name typed holds a line break.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "runner/options/parse.hpp"
#include "runner/options/scan.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const runner::OptionTable table = runner::runner_option_table();
  const std::vector<std::string> args = fuzz::split_at_nul(fuzz::as_text(data, size));
  const auto scanned = runner::scan_options(table, args);
  if (!scanned) {
    const runner::ScanError& error = scanned.error();
    const std::string message = error.message();
    fuzz::require(message.find(error.name) != std::string::npos, "a scan error without its name",
                  message);
    bool named = false;
    for (const std::string& arg : args) named = named || arg.find(error.name) != std::string::npos;
    for (const runner::OptionSpec& spec : table.entries()) {
      named = named || (!error.name.empty() &&
                        (error.name == spec.long_name || error.name == spec.short_name));
    }
    fuzz::require(named, "a scan error names an option that was not given", message);
    const bool break_typed = error.name.find_first_of("\r\n") != std::string::npos;
    fuzz::require(break_typed || message.find_first_of("\r\n") == std::string::npos,
                  "a scan error of several lines", message);
    return 0;
  }
  std::size_t given = scanned->free_args().size();
  for (const runner::OptionSpec& spec : table.entries()) {
    const std::string_view name = spec.long_name.empty() ? spec.short_name : spec.long_name;
    const std::size_t count = scanned->count(name);
    fuzz::require(scanned->occurred(name) == (count > 0), "occurred and count disagree");
    if (spec.kind != runner::OptionKind::RepeatableValue) {
      fuzz::require(count <= 1, "a single option given twice");
    }
    if (spec.takes_value()) {
      fuzz::require(scanned->values(name).size() == count, "values and count disagree");
    }
    given += count;
  }
  // Each match takes at least one byte of an argument or a whole argument,
  // and a free argument is one of the arguments as given.
  std::size_t bytes = 0;
  for (const std::string& arg : args) bytes += arg.size();
  fuzz::require(given <= bytes + args.size(), "more matches than the arguments hold");
  for (const std::string& free : scanned->free_args()) {
    bool found = false;
    for (const std::string& arg : args) found = found || arg == free;
    fuzz::require(found, "a free argument that was not given", free);
  }
  return 0;
}
