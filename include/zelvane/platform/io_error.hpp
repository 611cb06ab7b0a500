// The I/O error type under the names this project's own sources use
// (platform::IoError, platform::ErrorKind). Not part of the public API: a
// check author includes <zelvane/check.hpp> and writes zelvane::IoError; no
// public header includes this one.
#pragma once

#include "zelvane/io_error.hpp"

namespace platform {

using zelvane::ErrorKind;
using zelvane::IoError;
using zelvane::kind_description;
using zelvane::kind_from_os_code;
using zelvane::kind_name;

}  // namespace platform
