// Time-limit settings: the warn and critical durations per check kind, read
// from CHECK_TIME_UNIT, CHECK_TIME_INTEGRATION and CHECK_TIME_DOCTEST when
// time reporting or enforcement is requested on the command line.
//
// Each setting has the form WARN,CRITICAL in milliseconds ("500,2000"). An
// absent setting (or one that is not valid text) leaves the kind's default.
// A malformed setting stops the program: read_time_limits raises a failure
// report on the calling (main) thread.
#pragma once

#include <string>
#include <string_view>

#include "runner/model/outcome.hpp"
#include "runner/options/environment.hpp"
#include "runner/options/settings.hpp"
#include "zelvane/platform/result.hpp"

namespace runner {

// parse_time_threshold: the value of setting `name` as a threshold, or the
// failure message:
//   no comma:        "Duration variable NAME expected to have 2 numbers
//                     separated by comma, but got VALUE"
//   a bad number:    "Duration value in variable NAME is expected to be a
//                     number, but got PART" (the warn part is tested first)
//   warn > critical: "Test execution warn time should be less or equal to the
//                     critical time"
// Millisecond counts too large for the duration type are held at its largest
// value.
platform::Result<TimeThreshold, std::string> parse_time_threshold(std::string_view name,
                                                                  std::string_view value);

// read_time_limits reads the unit, integration and documentation settings, in
// that order, each exactly once. A malformed one raises a failure report
// (check::raise_failure) with the message above.
TimeLimitOptions read_time_limits(bool fail_on_excess, const EnvReader& env);

}  // namespace runner
