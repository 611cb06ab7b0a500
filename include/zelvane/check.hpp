// Everything a check author needs: the check markers (CHECK_TEST,
// CHECK_BENCH and their modifiers), the expectation macros (CHECK_ASSERT,
// CHECK_ASSERT_EQ, ...) and the benchmark timer. Link ZelvaneCheck::check_main
// for a `main` that runs every check the program declares.
#pragma once

#include "zelvane/check/bencher.hpp"
#include "zelvane/check/declare.hpp"
#include "zelvane/check/expect.hpp"
