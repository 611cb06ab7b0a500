// Masking of run-dependent output for golden comparisons.
#include "testing/golden_mask.hpp"

#include <regex>
#include <string_view>

namespace zl_testing {

namespace {

// Replaces the run-dependent parts of a program's output by fixed markers. mask_varying does the
// literal replacements first, through replace_all, and then runs its regular expressions one after
// another over the result; mask_thread_ids is a separate, narrower pass. replace_all continues
// after the inserted text, so a replacement that contains the searched text is not matched again.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string mask_varying(std::string text, const MaskOptions& options) {
  static const std::regex run_time(R"(finished in \d+\.\d{2}s)");
  static const std::regex check_time(R"( <\d+\.\d{3}s>)");
  static const std::regex json_time(R"("exec_time": \d+(\.\d+)?)");
  static const std::regex thread_id(R"(' \(\d+\) panicked at )");
  static const std::regex junit_time(R"( time="\d+(\.\d+)?")");

  if (!options.program.empty()) replace_all(text, options.program, "<PROGRAM>");
  if (options.backslash_paths) {
    replace_all(text, "tests\\\\lint.cpp", "tests/lint.cpp");  // inside JSON strings
    replace_all(text, "tests\\lint.cpp", "tests/lint.cpp");
  }
  text = std::regex_replace(text, run_time, "finished in <T>s");
  text = std::regex_replace(text, check_time, " <<T>s>");
  // The pattern has no exponent part: 1e-05 becomes <T>e-05, which still differs from a plain <T>.
  text = std::regex_replace(text, json_time, "\"exec_time\": <T>");
  text = std::regex_replace(text, thread_id, "' (<TID>) panicked at ");
  if (options.junit_times) text = std::regex_replace(text, junit_time, " time=\"<T>\"");
  return text;
}

std::string mask_thread_ids(const std::string& text) {
  static const std::regex id(R"(thread '([^'\n]*)' \(\d+\) panicked)");
  // $1 puts the captured thread name back.
  return std::regex_replace(text, id, "thread '$1' (ID) panicked");
}

}  // namespace zl_testing
