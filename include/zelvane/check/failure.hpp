// Unmet expectations: the failure report and the CheckFailure that unwinds a
// check.
//
// raise_failure writes the report ("\nthread '{name}' ({id}) panicked at
// {file}:{line}:{col}:\n{message}\n", then the backtrace part) to the calling
// thread's capture target, or to standard error when there is none, under the
// process-wide report lock, and then throws CheckFailure. The expectation
// helpers build the exact messages of each expectation kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zelvane/check/descriptor.hpp"

namespace zelvane {

// CheckFailure: the exception an unmet expectation raises. It is caught only
// by the runner, never inside a check.
struct CheckFailure {
  std::string message;
  SourceLocation location;
};

// raise_failure writes the failure report and throws CheckFailure.
[[noreturn]] void raise_failure(std::string message, SourceLocation where);

// write_failure_report writes the report alone (the abort-time and runner
// paths use it); raise_failure calls it.
void write_failure_report(std::string_view message, SourceLocation where);

// The backtrace mode, read once from CHECK_BACKTRACE: unset or "0" off,
// "full" full, anything else short.
enum class BacktraceMode : std::uint8_t { Off, Short, Full };
BacktraceMode backtrace_mode();

// The text of the result-unwrap failure, the same at every call site.
inline constexpr std::string_view kUnwrapText = "unwrapped a result that holds an error";

}  // namespace zelvane
