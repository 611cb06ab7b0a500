// ColorMode: the colour the command line asks for (--color), part of the run's
// options; runner/term/ decides from it and the state of the output whether
// a report is coloured.
#pragma once

#include <cstdint>

namespace runner {

// ColorMode: --color auto (the default), always or never.
enum class ColorMode : std::uint8_t { Auto, Always, Never };

}  // namespace runner
