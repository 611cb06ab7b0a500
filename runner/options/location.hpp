// The runner's one source-location helper (runner_location) lives in runner/model/.
#pragma once
#include "runner/model/location.hpp"
