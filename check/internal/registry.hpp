// The ordering and the duplicate-name rule of the check registry, apart from
// the process-wide registry itself so that tests can give their own lists.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zelvane/check/descriptor.hpp"

namespace check::internal {

// sort_checks orders `checks` by name (bytes compared as unsigned, the order
// of std::string_view) and returns the message for the first name that is
// taken twice, if any. Checks with the same name keep the order in which they
// were registered, so the message names them the same way every time.
std::optional<std::string> sort_checks(std::vector<CheckDescriptor>& checks);

}  // namespace check::internal
