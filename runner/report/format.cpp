/*
 * Turns durations, benchmark figures and outcomes into report text. Durations go through
 * duration_seconds first and then take one of two routes: to_fixed for a set number of decimals,
 * or plain_decimal for the shortest digits that read back. The log line builders join these texts
 * with a check's name and end each line with a line feed. The functions share no state and can be
 * called in any order.
 */
#include "runner/report/format.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "runner/report/outcome_words.hpp"
#include "text/float_text.hpp"

namespace runner {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

std::string to_fixed(double value, int decimals) {
  // Large enough for any double in fixed notation with a small precision.
  char buffer[400];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  // Conversion fails when the text does not fit. The largest double has 309 digits before the
  // point, which leaves room for a sign, the point and 89 decimals.
  if (ec != std::errc()) return "0";
  return std::string(buffer, end);
}

std::string rounded_whole(double value) {
  // Infinities and NaN take plain_decimal's fixed words instead of whatever sign or form to_chars
  // gives them.
  if (!std::isfinite(value)) return plain_decimal(value);
  return to_fixed(value, 0);
}

}  // namespace

double duration_seconds(Duration d) {
  const std::int64_t count = d.count();
  const std::int64_t whole = count / kNanosPerSecond;
  // Division and remainder both truncate toward zero, so the parts share a sign: -1.5 s splits
  // into -1 and -500000000 ns, which add up to -1.5.
  const std::int64_t nanos = count % kNanosPerSecond;
  return static_cast<double>(whole) + static_cast<double>(nanos) / 1e9;
}

std::string fixed_seconds(Duration d, int decimals) {
  return to_fixed(duration_seconds(d), decimals);
}

std::string check_time_text(Duration d) {
  return fixed_seconds(d, 3) + "s";
}

std::string run_time_text(Duration d) {
  return fixed_seconds(d, 2) + "s";
}

std::string plain_decimal(double value) {
  // Non-finite values have no decimal digits, so they leave before shortest_digits is asked for
  // any.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string result;
  text::append_plain_decimal(result, text::shortest_digits(value), text::WholeForm::Bare);
  return result;
}

std::string plain_seconds(Duration d) {
  return plain_decimal(duration_seconds(d));
}

std::string bench_samples_text(const BenchSamples& samples) {
  std::string text = "median " + rounded_whole(samples.median) + " ns/iter, spread " +
                     rounded_whole(samples.deviation) + " ns";
  if (samples.mib_per_second != 0) {
    text += ", " + std::to_string(samples.mib_per_second) + " MiB/s";
  }
  return text;
}

std::string log_line(const check::CheckDescriptor& check, const CheckOutcome& outcome,
                     std::optional<Duration> exec_time) {
  using Kind = CheckOutcome::Kind;
  std::string line(outcome_words(outcome.kind).log);
  if (outcome.kind == Kind::FailedWithMessage) {
    line += ": ";
    line += outcome.message;
  } else if (outcome.kind == Kind::Ignored && check.ignore_message) {
    line += ": ";
    line += *check.ignore_message;
  } else if (outcome.kind == Kind::Measured) {
    // Assigns instead of appending: the samples text takes the place of the outcome word.
    line = bench_samples_text(outcome.samples);
  }
  line += ' ';
  line += check.name;
  if (exec_time) line += " <" + check_time_text(*exec_time) + ">";
  line += '\n';
  return line;
}

std::string listing_log_line(const check::CheckDescriptor& check, std::string_view kind_word) {
  std::string line(kind_word);
  line += ' ';
  line += check.name;
  line += '\n';
  return line;
}

}  // namespace runner
