/* The floor for a run of checks that each run in a process of their own: a
 * bare C loop that starts a static check program COUNT times, PARALLEL at a
 * time (posix_spawn, then waitpid for whichever ends first), its standard
 * output on the null device. It verifies only the exit statuses.
 *
 * Each start runs the program with `--list --exact no_such_check`, which
 * does nothing: no check has that name, so the listing is empty. What is left
 * is what a process of one check cannot avoid either: the exec of the same
 * image, the C and C++ run-time start-up, the registration of every check
 * the program declares, the reading of the command line and the exit. So
 * this is the floor of an isolated run of the same program: the runner's own
 * cost per check is what its run takes beyond this loop.
 *
 * Usage: spawn_loop PROGRAM [COUNT [PARALLEL]]   (defaults: 1000, 2) */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static void die(const char* what) {
  perror(what);
  exit(2);
}

static long count_argument(const char* text, const char* what) {
  char* end = NULL;
  long value = strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || value < 1) {
    fprintf(stderr, "spawn_loop: %s must be a positive number: %s\n", what, text);
    exit(2);
  }
  return value;
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    fprintf(stderr, "usage: spawn_loop PROGRAM [COUNT [PARALLEL]]\n");
    return 2;
  }
  const long count = argc > 2 ? count_argument(argv[2], "COUNT") : 1000;
  const long parallel = argc > 3 ? count_argument(argv[3], "PARALLEL") : 2;
  static char list[] = "--list", exact[] = "--exact", name[] = "no_such_check";
  char* child_argv[] = {argv[1], list, exact, name, NULL};

  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) die("open /dev/null");
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0 ||
      posix_spawn_file_actions_adddup2(&actions, null_fd, 1) != 0) {
    die("posix_spawn_file_actions");
  }

  long started = 0;
  long running = 0;
  int failed = 0;
  while (started < count || running > 0) {
    while (running < parallel && started < count) {
      pid_t pid;
      int rc = posix_spawn(&pid, argv[1], &actions, NULL, child_argv, environ);
      if (rc != 0) {
        errno = rc;
        die("posix_spawn");
      }
      ++started;
      ++running;
    }
    int status = 0;
    if (waitpid(-1, &status, 0) < 0) {
      if (errno == EINTR) continue;
      die("waitpid");
    }
    --running;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "spawn_loop: a start ended with status %d\n", status);
      failed = 1;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  close(null_fd);
  return failed;
}
