// The zelvane executable the checks run, fixed when the program is built.
#pragma once

#include <string_view>

namespace lint {

// tool_path: the absolute path compiled in from the ZELVANE_TOOL_PATH build
// setting.
std::string_view tool_path();

}  // namespace lint
