// Helpers shared by the fuzz harnesses: turning the fuzzer's bytes into
// texts and lists, and stopping the run when a property does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// require stops the run when a property of the code under test fails; the
// fuzzer (or the replay program) reports the input as a finding.
inline void require(bool holds, const char* what, std::string_view detail = {}) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  if (!detail.empty()) {
    std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  }
  std::abort();
}

// split_at_nul: the pieces of `bytes` between NUL bytes (a list of
// arguments, say); an empty input gives no pieces.
inline std::vector<std::string> split_at_nul(std::string_view bytes) {
  std::vector<std::string> pieces;
  if (bytes.empty()) return pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) {
      pieces.emplace_back(bytes.substr(start));
      return pieces;
    }
    pieces.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace fuzz
