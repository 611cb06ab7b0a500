#include "runner/options/environment.hpp"

#include "platform/stdio.hpp"

namespace runner {

EnvReader process_env() {
  return [](std::string_view name) { return platform::get_env(name); };
}

OutputSink process_stdout() {
  return [](std::string_view bytes) { return platform::write_stdout(bytes); };
}

}  // namespace runner
