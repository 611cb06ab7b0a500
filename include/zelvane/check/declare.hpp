// The check markers: how checks and benchmarks are declared.
//
//   ZELVANE_CHECK_TEST(name, modifiers...) { body }
//       a check: a function without arguments
//   ZELVANE_CHECK_BENCH(name, modifiers...)(zelvane::Bencher& b) { body }
//       a benchmark: a function given the benchmark timer, under the
//       parameter name you choose
//   ZELVANE_CHECK_TABLE(name, table, modifiers...)(const Row& r) { body }
//       one check per row of a table, each named name::LABEL (the row's
//       label, or its index from 0), located at the row, with the row's
//       ignore flag; the body gets the row's value. The table is an array
//       of zelvane::row(...) declared before, at namespace scope:
//
//         constexpr zelvane::TableRow<Pair> kSums[] = {
//             zelvane::row("small", Pair{1, 2}),
//             zelvane::row(Pair{-1, 1}),                        // name::1
//             zelvane::row("big", Pair{1 << 30, 1 << 30}, CHECK_IGNORE("slow")),
//         };
//         CHECK_TABLE(sums, kSums)(const Pair& p) { CHECK_ASSERT(p.a + p.b >= 0); }
//
// Modifiers, in any order after the name:
//   ZELVANE_CHECK_SHOULD_FAIL() / ZELVANE_CHECK_SHOULD_FAIL("text")
//       expected to fail (with a message containing text)
//   ZELVANE_CHECK_IGNORE()      / ZELVANE_CHECK_IGNORE("reason")
//       skipped unless ignored checks are asked for
//   ZELVANE_CHECK_KIND(Unit)    the check's kind
//
// Each has a short spelling without the ZELVANE_ prefix (CHECK_TEST,
// CHECK_BENCH, CHECK_SHOULD_FAIL, CHECK_IGNORE, CHECK_KIND), unless
// ZELVANE_NO_SHORT_MACROS is defined before the first include.
//
// A marker declares a function with a name generated from the check's
// (zelvane_check_function_NAME), so the check's name never takes the place
// of a function of your own; a constexpr descriptor named
// ZELVANE_CHECK_DESCRIPTOR(name); and registers the descriptor when the
// program starts. registered_checks() hands the whole set to the runner. The
// descriptor's span is where the name stands, whatever the spacing around
// it: the registry reads the source file for it when the file is there, and
// otherwise assumes the name right after the marker's parenthesis.
//
// A file may declare a constant `kCheckFileDefaults` (a zelvane::FileDefaults:
// the source path as reports print it, and the default kind) in the namespace
// of its checks, before the first marker. Without one, the path is the one
// the compiler was given and the kind is Unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zelvane/check/descriptor.hpp"
#include "zelvane/result.hpp"

namespace zelvane {

// FileDefaults: what every marker in one source file shares.
struct FileDefaults {
  std::string_view file;
  CheckKind kind = CheckKind::Unknown;
};

// registered_checks: every check the program's markers registered, sorted by
// name in ascending byte order; or, when a name is registered more than once,
// the message that names it and its locations.
Result<std::span<const CheckDescriptor>, std::string> registered_checks();

// TableRow: one row of a table of checks (see ZELVANE_CHECK_TABLE): the
// value the body is given, the label that names the row's check (none: the
// row's index), its ignore flag, and where the row is written.
template <class T>
struct TableRow {
  using value_type = T;
  std::optional<std::string_view> label;
  T value;
  bool ignore = false;
  std::optional<std::string_view> ignore_message;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

namespace internal {

// register_check adds a descriptor to the program's registry (called while
// the program starts, before main).
// `marker` is where the marker is written: the registry reads the source
// file there, when it can, for the exact place of the name.
void register_check(const CheckDescriptor& descriptor, const std::source_location& marker);

struct Registrar {
  Registrar(const CheckDescriptor& descriptor, const std::source_location& marker) {
    register_check(descriptor, marker);
  }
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

// register_table_check adds the descriptor of one row of a table, under
// `name` (BASE::LABEL), which the registry keeps.
void register_table_check(CheckDescriptor descriptor, std::string name);

template <class Table>
using RowOf = std::remove_cvref_t<decltype(std::declval<const Table&>()[0])>;
template <class Table>
using RowValue = typename RowOf<Table>::value_type;

template <const auto& Table, auto Function, std::size_t Index>
void call_row() {
  Function(Table[Index].value);
}

template <const auto& Table, auto Function, std::size_t Index>
std::optional<std::string> run_row() {
  return run_check_body(&call_row<Table, Function, Index>);
}

// TableRegistrar registers one check per row of `Table`, each calling
// `Function` with the row's value.
template <const auto& Table, auto Function>
struct TableRegistrar {
  template <class... Modifiers>
  TableRegistrar(std::string_view base, const FileDefaults& defaults, std::source_location where,
                 const Modifiers&... modifiers) {
    constexpr std::size_t rows = std::size(Table);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (add(base, defaults, where, I, &run_row<Table, Function, I>, modifiers...), ...);
    }
    (std::make_index_sequence<rows>());
  }

 private:
  template <class... Modifiers>
  static void add(std::string_view base, const FileDefaults& defaults, std::source_location where,
                  std::size_t index, RunFunction run, const Modifiers&... modifiers) {
    const auto& row = Table[index];
    CheckDescriptor d;
    d.span = SourceSpan{source_file(defaults, where), row.line, row.column, row.line, row.column};
    d.kind = defaults.kind;
    d.run = run;
    (apply(d, modifiers), ...);
    if (row.ignore) {
      d.ignore = true;
      d.ignore_message = row.ignore_message;
    }
    std::string name(base);
    name += "::";
    if (row.label) {
      name += *row.label;
    } else {
      name += std::to_string(index);
    }
    register_table_check(d, std::move(name));
  }
};

}  // namespace internal

// row: a row of a table of checks, named by `label` or by its index, and
// ignored when given ZELVANE_CHECK_IGNORE(...). Its location is where row is
// called.
template <class T>
constexpr TableRow<T> row(std::string_view label, T value,
                          std::source_location where = std::source_location::current()) {
  return TableRow<T>{label, std::move(value), false, std::nullopt, where.line(), where.column()};
}
template <class T>
constexpr TableRow<T> row(std::string_view label, T value, const internal::Ignore& ignore,
                          std::source_location where = std::source_location::current()) {
  return TableRow<T>{label, std::move(value), true, ignore.reason, where.line(), where.column()};
}
template <class T>
constexpr TableRow<T> row(T value, std::source_location where = std::source_location::current()) {
  return TableRow<T>{std::nullopt, std::move(value), false,
                     std::nullopt, where.line(),     where.column()};
}
template <class T>
constexpr TableRow<T> row(T value, const internal::Ignore& ignore,
                          std::source_location where = std::source_location::current()) {
  return TableRow<T>{std::nullopt,  std::move(value), true,
                     ignore.reason, where.line(),     where.column()};
}

}  // namespace zelvane

// The defaults of a file that declares none. A file's own kCheckFileDefaults,
// in the namespace of its checks, hides this one.
inline namespace zelvane_check_file_defaults {
inline constexpr ::zelvane::FileDefaults kCheckFileDefaults{{}, ::zelvane::CheckKind::Unit};
}  // namespace zelvane_check_file_defaults

#define ZELVANE_CHECK_SHOULD_FAIL(...) ::zelvane::internal::ShouldFail(__VA_ARGS__)
#define ZELVANE_CHECK_IGNORE(...) ::zelvane::internal::Ignore(__VA_ARGS__)
#define ZELVANE_CHECK_KIND(kind_name) \
  ::zelvane::internal::Kind {         \
    ::zelvane::CheckKind::kind_name   \
  }

// The names a marker generates from the check's name.
#define ZELVANE_CHECK_FUNCTION_(name) zelvane_check_function_##name
#define ZELVANE_CHECK_DESCRIPTOR(name) zelvane_check_descriptor_##name

// ZELVANE_CHECK_TEST_AT_(length, name, modifiers...): a check whose marker
// spelling is `length` characters long up to its name (the name's column when
// the source file cannot be read at run time).
#define ZELVANE_CHECK_TEST_AT_(length, name, ...)                                              \
  static void ZELVANE_CHECK_FUNCTION_(name)();                                                 \
  static std::optional<std::string> zelvane_check_run_##name() {                               \
    return ::zelvane::internal::run_check_body(&ZELVANE_CHECK_FUNCTION_(name));                \
  }                                                                                            \
  [[maybe_unused]] constexpr ::zelvane::CheckDescriptor ZELVANE_CHECK_DESCRIPTOR(name) =       \
      ::zelvane::internal::make_descriptor(#name, ::std::source_location::current(), length,   \
                                           kCheckFileDefaults, &zelvane_check_run_##name,      \
                                           nullptr __VA_OPT__(, ) __VA_ARGS__);                \
  [[maybe_unused]] static const ::zelvane::internal::Registrar zelvane_check_registrar_##name{ \
      ZELVANE_CHECK_DESCRIPTOR(name), ::std::source_location::current()};                      \
  static void ZELVANE_CHECK_FUNCTION_(name)()

// ZELVANE_CHECK_BENCH_AT_: a benchmark; the parameter list follows the macro.
#define ZELVANE_CHECK_BENCH_AT_(length, name, ...)                                             \
  static void ZELVANE_CHECK_FUNCTION_(name)(::zelvane::Bencher&);                              \
  [[maybe_unused]] constexpr ::zelvane::CheckDescriptor ZELVANE_CHECK_DESCRIPTOR(name) =       \
      ::zelvane::internal::make_descriptor(                                                    \
          #name, ::std::source_location::current(), length, kCheckFileDefaults, nullptr,       \
          &ZELVANE_CHECK_FUNCTION_(name) __VA_OPT__(, ) __VA_ARGS__);                          \
  [[maybe_unused]] static const ::zelvane::internal::Registrar zelvane_check_registrar_##name{ \
      ZELVANE_CHECK_DESCRIPTOR(name), ::std::source_location::current()};                      \
  static void ZELVANE_CHECK_FUNCTION_(name)

// ZELVANE_CHECK_TABLE(name, table, modifiers...)(const Row& row) { body }: one
// check per row of `table` (an array or std::array of zelvane::row(...)
// values, declared before at namespace scope), named name::LABEL.
#define ZELVANE_CHECK_TABLE(name, table, ...)                                         \
  static void ZELVANE_CHECK_FUNCTION_(name)(                                          \
      const ::zelvane::internal::RowValue<decltype(table)>&);                         \
  [[maybe_unused]] static const ::zelvane::internal::TableRegistrar<                  \
      table, &ZELVANE_CHECK_FUNCTION_(name)>                                          \
      zelvane_check_registrar_##name{#name, kCheckFileDefaults,                       \
                                     ::std::source_location::current() __VA_OPT__(, ) \
                                         __VA_ARGS__};                                \
  static void ZELVANE_CHECK_FUNCTION_(name)

#define ZELVANE_CHECK_TEST(...) ZELVANE_CHECK_TEST_AT_(19, __VA_ARGS__)
#define ZELVANE_CHECK_BENCH(...) ZELVANE_CHECK_BENCH_AT_(20, __VA_ARGS__)

#ifndef ZELVANE_NO_SHORT_MACROS
#define CHECK_TEST(...) ZELVANE_CHECK_TEST_AT_(11, __VA_ARGS__)
#define CHECK_BENCH(...) ZELVANE_CHECK_BENCH_AT_(12, __VA_ARGS__)
#define CHECK_TABLE(...) ZELVANE_CHECK_TABLE(__VA_ARGS__)
#define CHECK_SHOULD_FAIL(...) ZELVANE_CHECK_SHOULD_FAIL(__VA_ARGS__)
#define CHECK_IGNORE(...) ZELVANE_CHECK_IGNORE(__VA_ARGS__)
#define CHECK_KIND(kind_name) ZELVANE_CHECK_KIND(kind_name)
#define CHECK_DESCRIPTOR(name) ZELVANE_CHECK_DESCRIPTOR(name)
#endif
