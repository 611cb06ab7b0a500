// color_enabled: whether the pretty and terse reports of a run are coloured,
// from the colour mode the command line chose (RunOptions::color) and the
// state of the output. The listing is never coloured and does not ask.
#pragma once

#include "runner/model/color_mode.hpp"

namespace runner {

// color_enabled: Always gives true, Never false, Auto true exactly when
// output is not left uncaptured and standard output is a terminal.
bool color_enabled(ColorMode mode, bool no_capture, bool stdout_is_terminal);

}  // namespace runner
