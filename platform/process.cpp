// The OS-independent part of process handling: quoting one argument for a
// Windows command line.
#include "platform/process.hpp"

namespace platform {

// The C runtime splits a command line at unquoted blanks; inside quotes a run
// of backslashes is literal unless a double quote follows it, in which case
// each pair of backslashes yields one and an odd one escapes the quote.
// An argument without blanks or quotes is passed as it is; any other one
// (the empty one included) is enclosed in quotes with its backslashes doubled
// wherever they precede a quote or the closing quote.
std::string quote_windows_argument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;

  std::string out;
  out.reserve(arg.size() + 2);
  out.push_back('"');
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

}  // namespace platform
