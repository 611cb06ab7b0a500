// The compiled terminal description reader: any bytes give a description or
// an error, never a read out of bounds; every string of a description that
// was read then expands (or fails) without fault, with a few parameters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "runner/term/description.hpp"
#include "runner/term/expansion.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parsed = runner::parse_description(fuzz::as_text(data, size));
  if (!parsed) {
    fuzz::require(!parsed.error().empty(), "an error without a message");
    return 0;
  }
  const runner::TerminalDescription& description = *parsed;
  fuzz::require(!description.names.empty(), "a description without a name");
  (void)runner::color_count(description);
  const std::int32_t params[] = {1, 7, 255, -1};
  for (const auto& [name, capability] : description.strings) {
    fuzz::require(!name.empty(), "a capability without a name");
    (void)runner::expand_capability(capability, params);
  }
  return 0;
}
