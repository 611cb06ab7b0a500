// The process entry of a check program that has no `main` of its own: it
// runs every check the program's markers registered (zelvane::run_checks).
#include "zelvane/run.hpp"

int main() {
  return zelvane::run_checks();
}
