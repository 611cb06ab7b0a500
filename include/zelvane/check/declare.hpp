// The check markers: how checks and benchmarks are declared in this code base.
//
//   CHECK_TEST(name, modifiers...) { body }       a check without arguments
//   CHECK_BENCH(name, modifiers...) { body }      a benchmark given check::Bencher&
//
// Modifiers, in any order after the name:
//   CHECK_SHOULD_FAIL()  / CHECK_SHOULD_FAIL("text")   expected to fail (with a
//                                                      message containing text)
//   CHECK_IGNORE()       / CHECK_IGNORE("reason")      skipped unless ignored
//                                                      checks are asked for
//   CHECK_KIND(Unit)                                   the check's kind
//
// Each marker defines the function `name` and a constexpr descriptor named
// CHECK_DESCRIPTOR(name). The file that uses the markers declares, before the
// first one, a constant `kCheckFileDefaults` (a check::FileDefaults: the
// source path as reports print it, and the default kind). A marker is written
// at column 1 of its line; the descriptor's span is the name's line and
// columns (the name starts at column 12 after "CHECK_TEST(", 13 after
// "CHECK_BENCH(").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zelvane/check/descriptor.hpp"

namespace check {

// FileDefaults: what every marker in one source file shares.
struct FileDefaults {
  std::string_view file;
  CheckKind kind = CheckKind::Unknown;
};

namespace internal {

// run_check_body calls a check body: nullopt when it returns normally; an
// unmet expectation's CheckFailure passes through unchanged. It also marks
// where a check starts in short backtraces.
std::optional<std::string> run_check_body(void (*body)());

struct ShouldFail {
  constexpr ShouldFail() = default;
  constexpr explicit ShouldFail(std::string_view text) : text(text) {}
  std::optional<std::string_view> text;
};

struct Ignore {
  constexpr Ignore() = default;
  constexpr explicit Ignore(std::string_view reason) : reason(reason) {}
  std::optional<std::string_view> reason;
};

struct Kind {
  CheckKind kind;
};

constexpr void apply(CheckDescriptor& d, const ShouldFail& m) {
  d.expected_failure = m.text ? ExpectedFailure{ExpectedFailure::Mode::YesWithMessage, *m.text}
                              : ExpectedFailure{ExpectedFailure::Mode::Yes, {}};
}
constexpr void apply(CheckDescriptor& d, const Ignore& m) {
  d.ignore = true;
  d.ignore_message = m.reason;
}
constexpr void apply(CheckDescriptor& d, const Kind& m) { d.kind = m.kind; }

template <class... Modifiers>
constexpr CheckDescriptor make_descriptor(std::string_view name, std::uint32_t line,
                                          std::uint32_t column, const FileDefaults& defaults,
                                          RunFunction run, BenchFunction bench,
                                          const Modifiers&... modifiers) {
  CheckDescriptor d;
  d.name = name;
  d.span = SourceSpan{defaults.file, line, column, line,
                      column + static_cast<std::uint32_t>(name.size())};
  d.kind = defaults.kind;
  d.run = run;
  d.bench = bench;
  (apply(d, modifiers), ...);
  return d;
}

}  // namespace internal
}  // namespace check

#define CHECK_SHOULD_FAIL(...) ::check::internal::ShouldFail(__VA_ARGS__)
#define CHECK_IGNORE(...) ::check::internal::Ignore(__VA_ARGS__)
#define CHECK_KIND(kind_name) ::check::internal::Kind{::check::CheckKind::kind_name}

#define CHECK_DESCRIPTOR(name) check_descriptor_##name

#define CHECK_TEST(name, ...)                                                                  \
  static void name();                                                                          \
  static std::optional<std::string> check_run_##name() {                                       \
    return ::check::internal::run_check_body(&name);                                           \
  }                                                                                            \
  [[maybe_unused]] constexpr ::check::CheckDescriptor CHECK_DESCRIPTOR(name) =                 \
      ::check::internal::make_descriptor(#name, __LINE__, 12, kCheckFileDefaults,              \
                                         &check_run_##name, nullptr __VA_OPT__(, ) __VA_ARGS__); \
  static void name()

#define CHECK_BENCH(name, ...)                                                                 \
  static void name(::check::Bencher&);                                                         \
  [[maybe_unused]] constexpr ::check::CheckDescriptor CHECK_DESCRIPTOR(name) =                 \
      ::check::internal::make_descriptor(#name, __LINE__, 13, kCheckFileDefaults, nullptr,     \
                                         &name __VA_OPT__(, ) __VA_ARGS__);                    \
  static void name([[maybe_unused]] ::check::Bencher& bencher)
