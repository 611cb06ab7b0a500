// The public check API under the names this project's own sources use:
// check::CheckDescriptor, check::raise_failure, ... are the zelvane:: ones.
// Public headers never include this file; the program's own checks do, and
// keep CHECK_EXPECT, the earlier spelling of CHECK_UNWRAP_MSG.
#pragma once

#include <string>

#include "zelvane/check.hpp"
#include "zelvane/platform/result.hpp"

namespace platform {
struct ClockBeforeEpoch;

// zelvane_debug: "SystemTimeError(<how far before 1970>)".
std::string zelvane_debug(const ClockBeforeEpoch& error);
}  // namespace platform

namespace check {

using zelvane::assert_eq;
using zelvane::assert_eq_msg;
using zelvane::assert_that;
using zelvane::assert_true;
using zelvane::assertion_message;
using zelvane::backtrace_mode;
using zelvane::BacktraceMode;
using zelvane::Bencher;
using zelvane::BenchFunction;
using zelvane::BenchSamples;
using zelvane::CheckDescriptor;
using zelvane::CheckFailure;
using zelvane::CheckKind;
using zelvane::debug;
using zelvane::debug_integer;
using zelvane::debug_text;
using zelvane::debug_unsigned;
using zelvane::equality_message;
using zelvane::error_message;
using zelvane::ExpectedFailure;
using zelvane::FileDefaults;
using zelvane::format_duration;
using zelvane::kUnwrapText;
using zelvane::raise_failure;
using zelvane::registered_checks;
using zelvane::RunFunction;
using zelvane::SourceLocation;
using zelvane::SourceSpan;
using zelvane::unwrap;
using zelvane::write_failure_report;

namespace internal {
using zelvane::internal::here;
using zelvane::internal::make_descriptor;
using zelvane::internal::register_check;
using zelvane::internal::run_check_body;
}  // namespace internal

}  // namespace check

#ifndef ZELVANE_NO_SHORT_MACROS
#define CHECK_EXPECT(value, message) ZELVANE_CHECK_UNWRAP_MSG(value, message)
#endif
