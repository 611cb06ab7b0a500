// Masking for whole-program golden files: the parts of a program's output
// that differ from run to run (times, thread ids, the program's own path) are
// replaced by fixed markers, so that everything else can be compared byte for
// byte with a stored file.
#pragma once

#include <string>

namespace zl_testing {

struct MaskOptions {
  // Replace the values of JUnit `time="..."` attributes (only runs that
  // measure times; otherwise they must read "0" and stay unmasked).
  bool junit_times = false;
  // When not empty: this text (the program path as passed to the program)
  // becomes "<PROGRAM>".
  std::string program;
  // Rewrite the check source path of a '\\' platform ("tests\lint.cpp", also
  // in its JSON-escaped form) to the '/' spelling, so that one golden file
  // serves both platforms.
  bool backslash_paths = false;
};

// mask_varying returns `text` with:
//   "finished in 0.12s"            -> "finished in <T>s"
//   " <0.004s>"                    -> " <<T>s>"
//   "\"exec_time\": 0.0123"        -> "\"exec_time\": <T>"
//   "' (12345) panicked at "       -> "' (<TID>) panicked at "
//   ` time="0.0123"` (junit_times) -> ` time="<T>"`
// and the replacements chosen in `options`. A value of an unexpected form
// (an exponent, a missing decimal) is left alone, so it shows as a difference.
std::string mask_varying(std::string text, const MaskOptions& options);

// mask_thread_ids returns `text` with every "thread 'NAME' (12345) panicked"
// as "thread 'NAME' (ID) panicked", for comparisons that keep the times.
std::string mask_thread_ids(const std::string& text);

}  // namespace zl_testing
