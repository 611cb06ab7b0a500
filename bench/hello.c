/* The floor for a short listing: a static C program that writes one line. */
#include <unistd.h>

int main(void) {
  static const char line[] = "hello, world\n";
  return write(1, line, sizeof line - 1) == (long)(sizeof line - 1) ? 0 : 1;
}
