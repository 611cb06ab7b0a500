// end_process on POSIX: SIGKILL, which the process cannot catch.
#include <signal.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>

#include "testing/run_program.hpp"

namespace zl_testing {

void end_process(std::uint32_t pid) {
  if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0) {
    std::perror("kill");
    std::abort();
  }
}

}  // namespace zl_testing
