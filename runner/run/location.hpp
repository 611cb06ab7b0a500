// runner_location: the place in the runner's own source at which it raises a
// failure report on its thread (an invalid setting, a clock before 1970, a
// thread that cannot be started). The file is shown relative to the project
// root ("runner/run/execute.cpp"), never as the build machine's path.
#pragma once

#include <source_location>
#include <string_view>

#include "check/descriptor.hpp"

namespace runner {

constexpr check::SourceLocation runner_location(
    std::source_location where = std::source_location::current()) {
  std::string_view file = where.file_name();
  for (std::string_view root : {std::string_view("/runner/"), std::string_view("\\runner\\")}) {
    const std::size_t at = file.rfind(root);
    if (at != std::string_view::npos) {
      file.remove_prefix(at + 1);
      break;
    }
  }
  return {file, where.line(), where.column()};
}

}  // namespace runner
