// The check markers: how checks and benchmarks are declared.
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
// Each marker defines the function `name`, a constexpr descriptor named
// CHECK_DESCRIPTOR(name), and registers the descriptor when the program
// starts; registered_checks() hands the whole set to the runner. The
// descriptor's span is the name's line and columns, taken from where the
// marker is written.
//
// A file may declare a constant `kCheckFileDefaults` (a check::FileDefaults:
// the source path as reports print it, and the default kind) in the namespace
// of its checks, before the first marker. Without one, the path is the one
// the compiler was given and the kind is Unit.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

#include "zelvane/check/descriptor.hpp"
#include "zelvane/platform/result.hpp"

namespace check {

// FileDefaults: what every marker in one source file shares.
struct FileDefaults {
  std::string_view file;
  CheckKind kind = CheckKind::Unknown;
};

// registered_checks: every check the program's markers registered, sorted by
// name in ascending byte order; or, when a name is registered more than once,
// the message that names it and its locations.
platform::Result<std::span<const CheckDescriptor>, std::string> registered_checks();

namespace internal {

// register_check adds a descriptor to the program's registry (called while
// the program starts, before main).
void register_check(const CheckDescriptor& descriptor);

struct Registrar {
  explicit Registrar(const CheckDescriptor& descriptor) { register_check(descriptor); }
};

// source_file: the path reports print for a location in a file with these
// defaults.
constexpr std::string_view source_file(const FileDefaults& defaults,
                                       const std::source_location& where) {
  return defaults.file.empty() ? std::string_view(where.file_name()) : defaults.file;
}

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
constexpr void apply(CheckDescriptor& d, const Kind& m) {
  d.kind = m.kind;
}

// make_descriptor: the descriptor of a marker written at `where`, whose name
// starts `marker_length` columns after the marker.
template <class... Modifiers>
constexpr CheckDescriptor make_descriptor(std::string_view name, std::source_location where,
                                          std::uint32_t marker_length, const FileDefaults& defaults,
                                          RunFunction run, BenchFunction bench,
                                          const Modifiers&... modifiers) {
  const std::uint32_t line = where.line();
  const std::uint32_t column = where.column() + marker_length;
  CheckDescriptor d;
  d.name = name;
  d.span = SourceSpan{source_file(defaults, where), line, column, line,
                      column + static_cast<std::uint32_t>(name.size())};
  d.kind = defaults.kind;
  d.run = run;
  d.bench = bench;
  (apply(d, modifiers), ...);
  return d;
}

}  // namespace internal
}  // namespace check

// The defaults of a file that declares none. A file's own kCheckFileDefaults,
// in the namespace of its checks, hides this one.
inline namespace check_file_defaults {
inline constexpr ::check::FileDefaults kCheckFileDefaults{{}, ::check::CheckKind::Unit};
}  // namespace check_file_defaults

#define CHECK_SHOULD_FAIL(...) ::check::internal::ShouldFail(__VA_ARGS__)
#define CHECK_IGNORE(...) ::check::internal::Ignore(__VA_ARGS__)
#define CHECK_KIND(kind_name)     \
  ::check::internal::Kind {       \
    ::check::CheckKind::kind_name \
  }

#define CHECK_DESCRIPTOR(name) check_descriptor_##name

#define CHECK_TEST(name, ...)                                                          \
  static void name();                                                                  \
  static std::optional<std::string> check_run_##name() {                               \
    return ::check::internal::run_check_body(&name);                                   \
  }                                                                                    \
  [[maybe_unused]] constexpr ::check::CheckDescriptor CHECK_DESCRIPTOR(name) =         \
      ::check::internal::make_descriptor(#name, ::std::source_location::current(), 11, \
                                         kCheckFileDefaults, &check_run_##name,        \
                                         nullptr __VA_OPT__(, ) __VA_ARGS__);          \
  [[maybe_unused]] static const ::check::internal::Registrar check_registrar_##name{   \
      CHECK_DESCRIPTOR(name)};                                                         \
  static void name()

#define CHECK_BENCH(name, ...)                                                         \
  static void name(::check::Bencher&);                                                 \
  [[maybe_unused]] constexpr ::check::CheckDescriptor CHECK_DESCRIPTOR(name) =         \
      ::check::internal::make_descriptor(#name, ::std::source_location::current(), 12, \
                                         kCheckFileDefaults, nullptr,                  \
                                         &name __VA_OPT__(, ) __VA_ARGS__);            \
  [[maybe_unused]] static const ::check::internal::Registrar check_registrar_##name{   \
      CHECK_DESCRIPTOR(name)};                                                         \
  static void name([[maybe_unused]] ::check::Bencher& bencher)
