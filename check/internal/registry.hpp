// The ordering and the duplicate-name rule of the check registry, and the
// search for a check's name in its source file, apart from the process-wide
// registry itself so that tests can give their own lists and texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/public_names.hpp"

namespace zelvane::internal {

// sort_checks orders `checks` by name (bytes compared as unsigned, the order
// of std::string_view) and returns the message for the first name that is
// taken twice, if any. Checks with the same name keep the order in which they
// were registered, so the message names them the same way every time.
std::optional<std::string> sort_checks(std::vector<CheckDescriptor>& checks);

// name_place: the line and column (from 1, columns in bytes) where `name`
// stands in `source` as the first argument of the marker written at `line`
// and `column`, whatever white space (line breaks too) surrounds it; nullopt
// when the text there is not that marker and name.
std::optional<std::pair<std::uint32_t, std::uint32_t>> name_place(std::string_view source,
                                                                  std::uint32_t line,
                                                                  std::uint32_t column,
                                                                  std::string_view name);

}  // namespace zelvane::internal

namespace check::internal {
using zelvane::internal::name_place;
using zelvane::internal::sort_checks;
}  // namespace check::internal
