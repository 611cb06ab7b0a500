// runner_location, the runner's one source-location helper, for the code in
// runner/run/ (declared with the command line's code, which uses it too).
#pragma once

#include "runner/options/location.hpp"
