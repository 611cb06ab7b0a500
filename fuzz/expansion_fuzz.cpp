// Capability expansion: the first bytes choose up to nine parameters, the
// rest is the capability string. No input may read out of bounds, hang or
// overflow; a failure carries a message.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "runner/term/expansion.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // First byte: the number of parameters (0..9); then four bytes each.
  std::size_t count = data[0] % 10;
  ++data;
  --size;
  std::vector<std::int32_t> params;
  while (params.size() < count && size >= 4) {
    std::uint32_t raw = 0;
    std::memcpy(&raw, data, 4);
    params.push_back(static_cast<std::int32_t>(raw));
    data += 4;
    size -= 4;
  }
  const auto expanded = runner::expand_capability(fuzz::as_text(data, size), params);
  if (!expanded) fuzz::require(!expanded.error().message().empty(), "an error without a message");
  return 0;
}
