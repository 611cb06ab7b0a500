// What a check is: its descriptor (name, ignore flag, expected-failure mode,
// kind, source span, run function) and the source locations that failure
// reports carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvane {

// SourceLocation: a file path as text, a line and a column (counted from 1).
struct SourceLocation {
  std::string_view file;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

// SourceSpan: where a check is declared: the span of its name, the end column
// one past the name's last character.
struct SourceSpan {
  std::string_view file;
  std::uint32_t start_line = 0;
  std::uint32_t start_column = 0;
  std::uint32_t end_line = 0;
  std::uint32_t end_column = 0;
};

// ExpectedFailure: how the runner judges a check that raises a failure.
struct ExpectedFailure {
  enum class Mode : std::uint8_t { No, Yes, YesWithMessage };
  Mode mode = Mode::No;
  std::string_view message;  // the text the failure must contain (YesWithMessage)
};

enum class CheckKind : std::uint8_t { Unit, Integration, DocExample, Unknown };

class Bencher;

// RunFunction: runs a check body. Returns nullopt on success or a failure
// text; an unmet expectation raises CheckFailure through it unchanged.
using RunFunction = std::optional<std::string> (*)();
// BenchFunction: a benchmark body, given the benchmark timer.
using BenchFunction = void (*)(Bencher&);

struct CheckDescriptor {
  std::string_view name;
  bool ignore = false;
  std::optional<std::string_view> ignore_message;
  SourceSpan span;
  ExpectedFailure expected_failure;
  CheckKind kind = CheckKind::Unknown;
  RunFunction run = nullptr;      // set for checks
  BenchFunction bench = nullptr;  // set for benchmarks instead of run

  bool is_benchmark() const { return bench != nullptr; }
};

}  // namespace zelvane
