// The consumer's own text helpers, under the same name as a header inside
// the runner's sources: the consumer must get this one.
#pragma once

namespace tiny_text {

// kOwnHeader: present only in this header.
constexpr bool kOwnHeader = true;

}  // namespace tiny_text
