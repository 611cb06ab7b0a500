// UTF-8 helpers shared by every layer.
#pragma once

#include <string>
#include <string_view>

namespace text {

// decode_lossy returns `bytes` with each maximal ill-formed subsequence
// replaced by one U+FFFD (EF BF BD); valid input comes back unchanged.
// 41 FF 42 gives "A", U+FFFD, "B".
std::string decode_lossy(std::string_view bytes);

// is_valid_utf8: true when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace text
