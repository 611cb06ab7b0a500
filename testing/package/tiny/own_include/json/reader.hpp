// The consumer's own JSON reader, under the same name as a header inside
// the runner's sources: the consumer must get this one.
#pragma once

namespace tiny_json {

// parse_marker: a value only this header defines.
constexpr int parse_marker() {
  return 7;
}

}  // namespace tiny_json
