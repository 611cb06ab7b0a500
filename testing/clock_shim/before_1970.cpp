// A library for tests to preload into a program: its system clock reads half a
// second before 1970-01-01 00:00:00 UTC; every other clock is the real one.
// Only a test can set a machine's clock back that far, so this is how the
// program's handling of such a clock is seen from the outside.
#include <dlfcn.h>
#include <time.h>

extern "C" int clock_gettime(clockid_t clock, struct timespec* ts) {
  using Real = int (*)(clockid_t, struct timespec*);
  if (clock == CLOCK_REALTIME) {
    ts->tv_sec = -1;
    ts->tv_nsec = 500'000'000;
    return 0;
  }
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "clock_gettime"));
  return real(clock, ts);
}
