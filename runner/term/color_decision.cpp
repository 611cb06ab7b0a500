/*
 * The mode decides alone unless it is Auto; then colour needs both captured output and a terminal.
 */
#include "runner/term/color_decision.hpp"

namespace runner {

bool color_enabled(ColorMode mode, bool no_capture, bool stdout_is_terminal) {
  switch (mode) {
    case ColorMode::Always:
      return true;
    case ColorMode::Never:
      return false;
    case ColorMode::Auto:
      break;
  }
  return !no_capture && stdout_is_terminal;
}

}  // namespace runner
