// EnvReader: how the runner reads environment settings. Everything that reads
// one (the command line, the CI settings, the terminal database, the start-up
// steps of the program) is given a reader instead of asking the process, so
// that a test can supply its own settings and see what was read. process_env
// is the one reader of the process's own environment.
#pragma once

#include <functional>
#include <string_view>

#include "platform/system.hpp"

namespace runner {

// EnvReader: reads one environment setting, as platform::get_env does. Only a
// setting whose value is valid text is present(); one that is not valid text
// has the state NotText and counts as absent for every setting but one:
// TERMINFO names a directory and is used as it is, so a reader may leave the
// raw bytes of a NotText value in `value` (the terminal database's reader of
// the process environment does so for TERMINFO).
using EnvReader = std::function<platform::EnvValue(std::string_view name)>;

// process_env: the process's own environment (platform::get_env), with the
// raw bytes of a TERMINFO that is not valid text kept in `value`.
EnvReader process_env();

}  // namespace runner
