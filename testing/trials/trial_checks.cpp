// A check program of our own, written the way a user writes one (the public
// header and check_main only), whose checks end in every way a check can:
// pass, fail at an expectation, crash after printing, abort, call exit,
// throw, overflow the stack, hang, fail on every other try, fail on every
// try, pass where it was expected to fail (the last two counting their
// tries), and print markup or GitHub's workflow commands before failing. The
// whole-program tests select the checks they need by name; in a run of all of
// them the crashing ones end the program unless each check runs in a process
// of its own.
//
// TRIAL_COUNTER_DIR names a directory where the counting checks keep their
// counters (one file per check), so that tries in separate processes see the
// same count.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include <zelvane/check.hpp>

namespace trials {

constexpr zelvane::FileDefaults kCheckFileDefaults{"trial_checks.cpp", zelvane::CheckKind::Unit};

// next_try: the number of this try of `name` (1 for the first), counted in
// a file under TRIAL_COUNTER_DIR; 1 without the setting.
int next_try(const std::string& name) {
  const char* dir = std::getenv("TRIAL_COUNTER_DIR");
  if (dir == nullptr || *dir == '\0') return 1;
  const std::string path = std::string(dir) + "/" + name + ".count";
  int count = 0;
  {
    std::ifstream in(path);
    in >> count;
  }
  ++count;
  std::ofstream(path, std::ios::trunc) << count;
  return count;
}

// recurse: a call chain that never ends, each frame holding a buffer the
// optimiser cannot drop.
int recurse(volatile char* previous, int depth) {
  if (depth < 0) return 0;  // never: the stack ends first
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  frame[4095] = previous != nullptr ? previous[0] : 0;
  return recurse(frame, depth + 1) + frame[4095];
}

CHECK_TEST(a_passes) {
  std::cout << "a_passes wrote this\n";
  CHECK_ASSERT_EQ(2 + 2, 4);
}

CHECK_TEST(b_fails) {
  std::cout << "b_fails wrote this\n";
  CHECK_ASSERT_EQ(2 + 2, 5);
}

CHECK_TEST(c_crashes) {
  std::cout << "c_crashes wrote this before it crashed\n";
  volatile unsigned long long nowhere = 16;  // unmapped; a sanitizer stops a store through null
  *reinterpret_cast<volatile int*>(nowhere) = 1;
}

CHECK_TEST(d_aborts) {
  std::cout << "d_aborts wrote this\n";
  std::abort();
}

CHECK_TEST(e_exits) {
  std::cout << "e_exits wrote this\n";
  std::exit(3);
}

CHECK_TEST(f_throws) {
  std::cout << "f_throws wrote this\n";
  throw std::runtime_error("a runtime error");
}

CHECK_TEST(g_overflows) {
  std::cout << "g_overflows wrote this\n";
  (void)recurse(nullptr, 0);
}

CHECK_TEST(h_hangs) {
  std::cout << "h_hangs wrote this\n";
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

CHECK_TEST(i_flaky) {
  const int attempt = next_try("i_flaky");
  std::cout << "i_flaky try " << attempt << "\n";
  CHECK_ASSERT_MSG(attempt % 2 == 0, "fails on odd tries");
}

CHECK_TEST(j_expected_failure, CHECK_SHOULD_FAIL("expected")) {
  std::cout << "j_expected_failure wrote this\n";
  CHECK_ASSERT_MSG(false, "expected to fail");
}

CHECK_TEST(k_ignored, CHECK_IGNORE("not today")) {
  CHECK_ASSERT(false);
}

CHECK_TEST(l_flaky_crash) {
  const int attempt = next_try("l_flaky_crash");
  std::cout << "l_flaky_crash try " << attempt << "\n";
  if (attempt % 2 == 1) std::abort();
}

CHECK_TEST(m_fails_counting) {
  const int attempt = next_try("m_fails_counting");
  std::cout << "m_fails_counting try " << attempt << "\n";
  CHECK_ASSERT_MSG(false, "fails on every try");
}

CHECK_TEST(n_expected_failure_passes, CHECK_SHOULD_FAIL("expected")) {
  const int attempt = next_try("n_expected_failure_passes");
  std::cout << "n_expected_failure_passes try " << attempt << "\n";
}

// o_prints_markup prints what must stay text wherever its output is shown:
// markup, the end of a CDATA section, a control byte and bytes that are not
// UTF-8; then it fails.
CHECK_TEST(o_prints_markup) {
  std::cout << "<img src=x onerror=\"document.title='ran'\"> <script>document.title='ran'"
               "</script> ]]> \x01 \xff\xfe end\n";
  CHECK_ASSERT_MSG(false, "<b>markup</b> in a message");
}

}  // namespace trials

namespace trials {

// m_environment prints what a check sees of the environment: a setting of
// the caller's and whether anything of the runner's own is there.
CHECK_TEST(m_environment) {
  const char* mark = std::getenv("TRIAL_MARK");
  std::cout << "TRIAL_MARK=" << (mark != nullptr ? mark : "<unset>") << "\n";
  std::cout << "runner variable "
            << (std::getenv("ZELVANE_CHECK_CHILD_CHANNEL") != nullptr ? "seen" : "unseen") << "\n";
}

// p_prints_commands writes workflow commands of GitHub Actions on both
// streams (an annotation, one with a file, one after leading blanks, a
// command that would end a stop of commands it guessed, one that would set
// an output) and then fails with a message holding the characters that
// annotations escape.
CHECK_TEST(p_prints_commands) {
  std::cout << "::error::fake error on stdout\n"
            << "::warning file=x::fake warning on stdout\n"
            << "::set-output name=faked::yes\n"
            << "::guessed-token::\n";
  std::cout.flush();
  std::cerr << "::error::fake error on stderr\n"
            << "   ::warning file=x::fake warning on stderr after blanks\n";
  std::cerr.flush();
  // With TRIAL_C_STDIO set, also through the C library, which capture does
  // not reach: one line flushed, one left in the buffer (unless standard
  // output is unbuffered).
  if (std::getenv("TRIAL_C_STDIO") != nullptr) {
    std::fputs("::error file=trial_checks.cpp,line=1::fake error from the C library\n", stdout);
    std::fflush(stdout);
    std::fputs("::error::fake error left in a buffer\n", stdout);
  }
  CHECK_ASSERT_EQ(std::string("100% | done: a, b"), std::string("100%"));
}

}  // namespace trials
