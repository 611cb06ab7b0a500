// The process entry of a check program: the main thread shows as "main" in
// failure reports, and the runner reads the command line itself and runs the
// checks the program's markers registered.
#include "check/capture.hpp"
#include "runner/run/driver.hpp"

int main() {
  check::mark_main_thread();
  runner::run_registered_checks();
  return 0;
}
