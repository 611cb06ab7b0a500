// Every expectation ends the check at the first unmet one: the failure is
// reported with the values involved and where the macro is written, and the
// rest of the check does not run (there is no non-fatal kind).
//
//   CHECK_TEST(name, modifiers...) { ... }          declares a check
//   CHECK_BENCH(name, modifiers...)(zelvane::Bencher& b) { ... }
//                                                   declares a benchmark
//   CHECK_SHOULD_FAIL() / CHECK_SHOULD_FAIL("text") modifier: must fail
//   CHECK_IGNORE() / CHECK_IGNORE("reason")         modifier: skipped unless asked
//   CHECK_KIND(Unit | Integration | DocExample)     modifier: the check's kind
//
//   CHECK_ASSERT(condition)                         the condition holds
//   CHECK_ASSERT_MSG(condition, message)            ... else fails with the message
//   CHECK_ASSERT_EQ(left, right)                    left == right (both printed)
//   CHECK_ASSERT_EQ_MSG(left, right, message)       ... with a message
//   CHECK_UNWRAP(result)                            the value of a zelvane::Result
//   CHECK_UNWRAP_MSG(value, message)                the value of a Result, an
//                                                   optional or a pointer
//
// Every macro is also spelled with the prefix ZELVANE_ (ZELVANE_CHECK_TEST,
// ZELVANE_CHECK_ASSERT_EQ, ...). Define ZELVANE_NO_SHORT_MACROS before this
// include to keep only those, e.g. beside another library's CHECK_EQ. All
// names are in namespace zelvane. Link ZelvaneCheck::check_main for a `main`
// that runs every check the program declares, or write your own `main` that
// calls zelvane::run_checks().
//
// Failure reports print values of any type (zelvane/check/debug.hpp: numbers,
// text, enums, ranges, tuples, pointers, and your own types through
// zelvane_debug or operator<<).
#pragma once

#include "zelvane/check/bencher.hpp"
#include "zelvane/check/declare.hpp"
#include "zelvane/check/expect.hpp"
#include "zelvane/run.hpp"
