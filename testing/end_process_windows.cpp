// end_process on Windows: TerminateProcess, as an unhandled crash ends a
// process (no unwinding, no handlers).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "testing/run_program.hpp"

namespace zl_testing {

void end_process(std::uint32_t pid) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  if (process == nullptr || !TerminateProcess(process, 1)) {
    std::fprintf(stderr, "cannot end process %lu: error %lu\n", static_cast<unsigned long>(pid),
                 static_cast<unsigned long>(GetLastError()));
    std::abort();
  }
  WaitForSingleObject(process, 10000);
  CloseHandle(process);
}

}  // namespace zl_testing
