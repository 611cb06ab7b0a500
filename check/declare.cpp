// The adaptor between a check's run function and its body (see
// zelvane/check/declare.hpp).
#include "zelvane/check/declare.hpp"

namespace check::internal {

[[gnu::noinline]] std::optional<std::string> run_check_body(void (*body)()) {
  body();
  return std::nullopt;
}

}  // namespace check::internal
