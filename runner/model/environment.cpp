#include "runner/model/environment.hpp"

#include <cstdlib>

namespace runner {

EnvReader process_env() {
  return [](std::string_view name) {
    platform::EnvValue value = platform::get_env(name);
    if (value.state == platform::EnvValue::State::NotText && name == "TERMINFO") {
      // TERMINFO is a path and is used as it is, even when it is not text.
      if (const char* raw = std::getenv("TERMINFO")) value.value = raw;
    }
    return value;
  };
}

}  // namespace runner
