// Running the checks from a `main` of your own.
//
//   int main() {
//     set_up_the_world();          // anything that must happen before a check
//     return zelvane::run_checks();
//   }
//
// Link ZelvaneCheck::check (not check_main) for this; check_main's own `main`
// is exactly `return zelvane::run_checks();`.
#pragma once

namespace zelvane {

// run_checks: reads the process's command line (on Windows the wide command
// line, as UTF-8) and the environment, then shows the help, lists the checks
// or runs them, as the program's options ask. Returns the exit status: 0 when
// every selected check passed, 101 otherwise. When checks are still running
// after the run ended (--fail-fast left them behind), it ends the process
// itself with 101 instead of returning, because the program's static objects
// must outlive those checks. Call it once, from the main thread.
int run_checks();

}  // namespace zelvane
