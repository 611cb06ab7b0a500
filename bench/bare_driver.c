/* The floor for a whole run of the three lint checks: a bare C driver that
 * does the same tool work with nothing else around it. For each check it
 * creates a scratch directory, writes the check's manifest, starts the tool
 * there (empty standard input, both output streams on pipes) and drains and
 * waits for it; the three tool runs go in parallel, all six pipes served by
 * one poll loop. It verifies only the exit codes.
 *
 * Usage: bare_driver TOOL */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Times nothing itself: main lays out three runs, each with its manifest, arguments and expected
   exit code, and acts as their only parent. start() launches one run and leaves its pid and the
   two pipe read ends in the struct. The loop in main then reads until every read end has been
   closed and set to -1, and only after that are the children reaped and their exit codes compared.
   The exit code is 0 when all match, 1 on a mismatch and 2 on a usage or system call failure. */
extern char** environ;

/* Index 0 of the paired arrays is the child's standard output and index 1 its standard error. An
   fds entry of -1 means that stream is finished. The bytes buffers belong to the run, grow through
   realloc from NULL and are freed by main. */
struct run {
  const char* manifest;
  char* const* argv;
  int expected_exit;
  pid_t pid;
  int fds[2];
  char* bytes[2];
  size_t lengths[2];
  size_t capacities[2];
};

static void die(const char* what) {
  perror(what);
  exit(2);
}

static void start(struct run* run, const char* tool, int index) {
  const char* temp = getenv("TMPDIR");
  if (temp == NULL || *temp == '\0') temp = "/tmp";
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  char dir[4096];
  /* The index keeps the three directories of one process apart. Nanoseconds are padded to nine
     digits so that seconds and fraction join unambiguously: 5 s and 42 ns give 5000000042. */
  snprintf(dir, sizeof dir, "%s/zv-bare-%d-%d-%lld%09ld", temp, (int)getpid(), index,
           (long long)now.tv_sec, now.tv_nsec);
  if (mkdir(dir, 0700) != 0) die("mkdir");
  char file[4200];
  snprintf(file, sizeof file, "%s/zelvane.toml", dir);
  int fd = open(file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) die("open manifest");
  size_t length = strlen(run->manifest);
  if (write(fd, run->manifest, length) != (ssize_t)length) die("write manifest");
  close(fd);

  int out[2], err[2];
  /* Close-on-exec keeps these descriptors out of children started later; a write end inherited
     there would delay end of file on this pipe. The dup2 actions below make copies 1 and 2 without
     the flag, so the child keeps those. */
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) die("pipe2");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, dir);
  /* Both argument slots are always read, so a shorter list must hold its own NULL: plain_args
     gives tool, lint, NULL, NULL and json_args gives tool, lint, --json, NULL. */
  char* argv[4] = {(char*)tool, run->argv[0], run->argv[1], NULL};
  if (posix_spawn(&run->pid, tool, &actions, NULL, argv, environ) != 0) die("posix_spawn");
  posix_spawn_file_actions_destroy(&actions);
  /* The parent must drop its write ends, or read would never report end of file after the child
     exits. */
  close(out[1]);
  close(err[1]);
  run->fds[0] = out[0];
  run->fds[1] = err[0];
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: bare_driver TOOL\n");
    return 2;
  }
  static char lint[] = "lint", json[] = "--json";
  static char* const plain_args[] = {lint, NULL};
  static char* const json_args[] = {lint, json};
  struct run runs[3] = {
      {"[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Authenticate the user via password\"\n",
       plain_args,
       0,
       0,
       {-1, -1},
       {0},
       {0},
       {0}},
      {"[[requirements]]\nid = \"REQ-S-001\"\ntitle = \"go\"\n"
       "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Load the manifest and emit the report\"\n",
       plain_args,
       1,
       0,
       {-1, -1},
       {0},
       {0},
       {0}},
      {"[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"go\"\n",
       json_args,
       1,
       0,
       {-1, -1},
       {0},
       {0},
       {0}},
  };
  /* The tool starts inside each scratch directory: resolve its path first. */
  char* tool = realpath(argv[1], NULL);
  if (tool == NULL) die(argv[1]);
  for (int i = 0; i < 3; ++i) start(&runs[i], tool, i);

  struct pollfd polled[6];
  for (;;) {
    int open_count = 0;
    for (int i = 0; i < 3; ++i) {
      for (int s = 0; s < 2; ++s) {
        /* The poll set is rebuilt each round from the streams still open, so finished ones drop
           out and an empty set ends the loop. */
        if (runs[i].fds[s] < 0) continue;
        polled[open_count].fd = runs[i].fds[s];
        polled[open_count].events = POLLIN;
        ++open_count;
      }
    }
    if (open_count == 0) break;
    if (poll(polled, (nfds_t)open_count, -1) < 0) {
      if (errno == EINTR) continue;
      die("poll");
    }
    for (int p = 0; p < open_count; ++p) {
      if (polled[p].revents == 0) continue;
      for (int i = 0; i < 3; ++i) {
        for (int s = 0; s < 2; ++s) {
          /* Poll entries carry no run index, so the owner is found by descriptor number, which is
             unique among open descriptors. */
          if (runs[i].fds[s] != polled[p].fd) continue;
          struct run* run = &runs[i];
          /* Keeps at least 64 KiB free before each read. Capacity goes from 0 to 65536; after even
             one byte arrives, the next read finds 65535 free and grows it to 196608. */
          if (run->capacities[s] - run->lengths[s] < 65536) {
            run->capacities[s] = run->capacities[s] * 2 + 65536;
            run->bytes[s] = realloc(run->bytes[s], run->capacities[s]);
            if (run->bytes[s] == NULL) die("realloc");
          }
          ssize_t n = read(run->fds[s], run->bytes[s] + run->lengths[s],
                           run->capacities[s] - run->lengths[s]);
          if (n > 0) {
            /* An interrupted read falls through both branches and leaves the stream open for the
               next poll; end of file or another error retires it. */
            run->lengths[s] += (size_t)n;
          } else if (n == 0 || errno != EINTR) {
            close(run->fds[s]);
            run->fds[s] = -1;
          }
        }
      }
    }
  }
  int failed = 0;
  for (int i = 0; i < 3; ++i) {
    int status = 0;
    /* Waiting comes after draining because a child blocked on a full pipe could not exit. */
    if (waitpid(runs[i].pid, &status, 0) < 0) die("waitpid");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != runs[i].expected_exit) {
      fprintf(stderr, "tool run %d ended with status %d\n", i, status);
      failed = 1;
    }
    free(runs[i].bytes[0]);
    free(runs[i].bytes[1]);
  }
  free(tool);
  return failed;
}
