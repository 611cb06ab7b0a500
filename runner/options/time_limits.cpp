/*
 * Turns settings of the form WARN,CRITICAL into thresholds. read_time_limits starts from
 * default-built options and hands each threshold to read_threshold, which overwrites it only after
 * parse_time_threshold has accepted the text. The parser reports a malformed value by returning a
 * message; read_threshold is where that message becomes a raised failure.
 */
#include "runner/options/time_limits.hpp"

#include <limits>

#include "runner/model/location.hpp"
#include "runner/options/number.hpp"
#include "zelvane/check/failure.hpp"

namespace runner {

namespace {

// to_duration: milliseconds as the duration type, held at its largest value
// when the count does not fit.
Duration to_duration(std::uint64_t millis) {
  // The bound is tested before converting, since a larger count would overflow when turned into
  // Duration's finer ticks. Both sides are unsigned, so the comparison mixes no signs.
  constexpr auto kMaxMillis = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Duration::max()).count());
  if (millis > kMaxMillis) return Duration::max();
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(millis));
}

void read_threshold(std::string_view name, const EnvReader& env, TimeThreshold& threshold) {
  const platform::EnvValue value = env(name);
  if (!value.present()) return;
  auto parsed = parse_time_threshold(name, value.value);
  if (!parsed) check::raise_failure(std::move(parsed).error(), runner_location());
  threshold = parsed.value();
}

}  // namespace

platform::Result<TimeThreshold, std::string> parse_time_threshold(std::string_view name,
                                                                  std::string_view value) {
  // Splits at the first comma alone: "1,2,3" gives "1" and "2,3", and the second part then fails
  // as a number.
  const std::size_t comma = value.find(',');
  if (comma == std::string_view::npos) {
    std::string message = "Duration variable ";
    message += name;
    message += " expected to have 2 numbers separated by comma, but got ";
    message += value;
    return platform::err(std::move(message));
  }
  std::uint64_t millis[2] = {0, 0};
  const std::string_view parts[2] = {value.substr(0, comma), value.substr(comma + 1)};
  for (int i = 0; i < 2; ++i) {
    auto number = parse_u64(parts[i]);
    if (!number) {
      std::string message = "Duration value in variable ";
      message += name;
      message += " is expected to be a number, but got ";
      message += parts[i];
      return platform::err(std::move(message));
    }
    millis[i] = number.value();
  }
  // Compares the raw counts, not the durations: two counts beyond the limit would both become
  // Duration::max() and hide a wrong order.
  if (millis[0] > millis[1]) {
    return platform::err(
        std::string("Test execution warn time should be less or equal to the critical time"));
  }
  return TimeThreshold{to_duration(millis[0]), to_duration(millis[1])};
}

TimeLimitOptions read_time_limits(bool fail_on_excess, const EnvReader& env) {
  TimeLimitOptions limits;
  limits.fail_on_excess = fail_on_excess;
  read_threshold(kTimeUnitSetting, env, limits.unit);
  read_threshold(kTimeIntegrationSetting, env, limits.integration);
  read_threshold(kTimeDoctestSetting, env, limits.doc);
  return limits;
}

}  // namespace runner
