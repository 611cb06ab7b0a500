// The result type under the names this project's own sources use: the OS
// layer and everything built on it say platform::Result, platform::err and
// ZL_TRY. Not part of the public API (a check author includes
// <zelvane/check.hpp> and writes zelvane::Result); no public header includes
// this one.
#pragma once

#include "zelvane/platform/io_error.hpp"
#include "zelvane/result.hpp"

namespace platform {

using zelvane::Err;
using zelvane::err;
using zelvane::Result;
using zelvane::Status;

}  // namespace platform

// ZL_TRY(expr): ZELVANE_TRY under the project's own spelling.
#define ZL_TRY(expr) ZELVANE_TRY(expr)
