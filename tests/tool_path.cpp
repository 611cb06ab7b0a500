// Compiled once per program build with its own ZELVANE_TOOL_PATH definition.
#include "tests/tool_path.hpp"

namespace lint {

std::string_view tool_path() {
  return ZELVANE_TOOL_PATH;
}

}  // namespace lint
