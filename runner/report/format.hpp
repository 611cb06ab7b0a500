// Number and line formats shared by the reports and the log file: durations
// with fixed decimals for people, the shortest plain decimal for machine
// readers (JSON events, JUnit times), the benchmark samples text and the log
// lines that the run driver writes for results and listed entries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "check/public_names.hpp"
#include "runner/model/outcome.hpp"

namespace runner {

// duration_seconds: whole seconds plus the remaining nanoseconds / 1e9, as a
// double (the sum is taken in that order so that every report agrees).
double duration_seconds(Duration d);

// fixed_seconds: the duration in seconds with exactly `decimals` decimals,
// the last rounded to nearest; fixed_seconds(250ms, 3) is "0.250".
std::string fixed_seconds(Duration d, int decimals);

// check_time_text: a check's execution time as reports show it, "0.250s".
std::string check_time_text(Duration d);

// run_time_text: the run time of the summary line, "0.84s".
std::string run_time_text(Duration d);

// plain_decimal: the shortest decimal text that reads back as `value`,
// written without an exponent and without a fraction part for whole numbers:
// 0 -> "0", 0.25 -> "0.25", 1e-9 -> "0.000000001", 1e21 ->
// "1000000000000000000000". Infinities and NaN come back as "inf" / "nan".
std::string plain_decimal(double value);

// plain_seconds: plain_decimal of duration_seconds(d).
std::string plain_seconds(Duration d);

// bench_samples_text: the text that follows "bench: " for a measured
// benchmark and stands in its log line: "median 1234 ns/iter, spread 56 ns",
// followed by ", 12 MiB/s" when the throughput is not 0. Values are rounded
// to whole nanoseconds.
std::string bench_samples_text(const BenchSamples& samples);

// log_line: the log-file line of one result, line feed included:
// "{result} {name}", " <{t}s>" when an execution time is present, "\n".
std::string log_line(const check::CheckDescriptor& check, const CheckOutcome& outcome,
                     std::optional<Duration> exec_time);

// listing_log_line: the log-file line of one listed entry, "{kind} {name}\n",
// kind_word being "test" or "benchmark".
std::string listing_log_line(const check::CheckDescriptor& check, std::string_view kind_word);

}  // namespace runner
