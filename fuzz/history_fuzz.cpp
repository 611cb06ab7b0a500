// The run history's reader: any text is read or refused without a crash, a
// history it reads keeps at most the newest runs, and writing a history it
// read and reading that back gives the same history.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "runner/run/history.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto read = runner::parse_history(fuzz::as_text(data, size));
  if (!read) {
    fuzz::require(read.error().rfind("line ", 0) == 0, "an error names its line", read.error());
    return 0;
  }
  fuzz::require(read.value().runs.size() <= runner::kHistoryRuns, "at most the newest runs");
  const std::string written = runner::format_history(read.value());
  const auto again = runner::parse_history(written);
  fuzz::require(again.ok(), "a written history reads back", written);
  fuzz::require(again.value() == read.value(), "the same history after writing", written);
  return 0;
}
