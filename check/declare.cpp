// The adaptor between a check's run function and its body, and the registry
// the check markers fill while the program starts (see
// zelvane/check/declare.hpp).
#include "zelvane/check/declare.hpp"

#include <algorithm>
#include <vector>

#include "check/internal/registry.hpp"

namespace check {

namespace {

// The registry lives in a function so that markers in any translation unit
// can add to it during static initialisation, whatever the order.
std::vector<CheckDescriptor>& registry() {
  static std::vector<CheckDescriptor> checks;
  return checks;
}

std::string location_text(const SourceSpan& span) {
  return std::string(span.file) + ":" + std::to_string(span.start_line) + ":" +
         std::to_string(span.start_column);
}

}  // namespace

namespace internal {

std::optional<std::string> sort_checks(std::vector<CheckDescriptor>& checks) {
  std::stable_sort(
      checks.begin(), checks.end(),
      [](const CheckDescriptor& a, const CheckDescriptor& b) { return a.name < b.name; });
  const auto twice = std::adjacent_find(
      checks.begin(), checks.end(),
      [](const CheckDescriptor& a, const CheckDescriptor& b) { return a.name == b.name; });
  if (twice == checks.end()) return std::nullopt;
  return "the check name `" + std::string(twice->name) + "` is declared more than once: at " +
         location_text(twice->span) + " and at " + location_text(std::next(twice)->span);
}

}  // namespace internal

platform::Result<std::span<const CheckDescriptor>, std::string> registered_checks() {
  static const std::optional<std::string> problem = internal::sort_checks(registry());
  if (problem) return platform::err(*problem);
  return std::span<const CheckDescriptor>(registry());
}

namespace internal {

void register_check(const CheckDescriptor& descriptor) {
  registry().push_back(descriptor);
}

[[gnu::noinline]] std::optional<std::string> run_check_body(void (*body)()) {
  body();
  return std::nullopt;
}

}  // namespace internal
}  // namespace check
