// runner_location: the place in the runner's own source at which it raises a
// failure report on its thread (an invalid setting, a clock before 1970, a
// thread that cannot be started). The file is shown relative to the project
// root with the platform's separator ("runner/run/execute.cpp" on Linux,
// "runner\run\execute.cpp" on Windows), never as the build machine's path.
#pragma once

#include <source_location>

#include "zelvane/check/descriptor.hpp"
#include "runner/options/location.hpp"

namespace runner {

inline check::SourceLocation runner_location(
    std::source_location where = std::source_location::current()) {
  return options_location(where);
}

}  // namespace runner
