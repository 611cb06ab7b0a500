// parse_run_options with the process's own environment and standard output,
// kept apart so that code which supplies its own (the tests) does not pull in
// the process-wide facilities.
#include "runner/options/parse.hpp"

namespace runner {

ParseOutcome parse_run_options(const std::vector<std::string>& args) {
  return parse_run_options(args, process_env(), process_stdout());
}

}  // namespace runner
