// Message builders of the expectation kinds (see zelvane/check/expect.hpp).
#include "zelvane/check/expect.hpp"

#include "check/public_names.hpp"

namespace zelvane {

std::string assertion_message(std::string_view condition_text) {
  return "assertion failed: " + std::string(condition_text);
}

// Both labels are eight characters wide, so the two values start in the same column and
// differences show up directly below each other. An empty message still adds its ": "; only
// nullopt leaves it out.
std::string equality_message(std::string_view left_debug, std::string_view right_debug,
                             std::optional<std::string_view> message) {
  std::string out = "assertion `left == right` failed";
  if (message) {
    out += ": ";
    out += *message;
  }
  out += "\n  left: ";
  out += left_debug;
  out += "\n right: ";
  out += right_debug;
  return out;
}

// A prefix "load" and a debug text "NotFound" give "load: NotFound".
std::string error_message(std::string_view prefix, std::string_view error_debug) {
  std::string out(prefix);
  out += ": ";
  out += error_debug;
  return out;
}

}  // namespace zelvane
