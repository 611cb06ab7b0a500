// runner_location: the place in the runner's own source at which it raises a
// failure report (an invalid setting, a clock before 1970, a thread that
// cannot be started, a help text that cannot be written). The file is shown
// relative to the project root with the platform's separator
// ("runner/run/execute.cpp" on Linux, "runner\run\execute.cpp" on Windows),
// never as the build machine's path.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "check/public_names.hpp"

namespace runner {

check::SourceLocation runner_location(std::source_location where = std::source_location::current());

// relative_source_path: `file` with the project root removed and every '/'
// or '\' replaced by `separator`. `root` ends in a separator (either kind
// matches either kind); a file outside it keeps its whole path.
std::string relative_source_path(std::string_view file, std::string_view root, char separator);

}  // namespace runner
