/* Runs `PROGRAM [ARG...] < INPUT > /dev/null`, or with -p
 * `PROGRAM [ARG...] < INPUT | cat > /dev/null`, COUNT times one after
 * another, and prints for each run its wall time in nanoseconds, the
 * program's peak resident set in KiB and the CPU time it spent, user and
 * system, in microseconds.
 *
 * The runs are started from this small process rather than from the script
 * that drives the benchmark: a child's peak resident set includes the memory
 * of the process it was spawned from, up to its exec, and spawning costs
 * less here. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static pid_t start(char** argv, int in_fd, int out_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  pid_t pid;
  int error = posix_spawnp(&pid, argv[0], &actions, NULL, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    fprintf(stderr, "run_timed: cannot start %s: %s\n", argv[0], strerror(error));
    exit(1);
  }
  return pid;
}

static void wait_ok(pid_t pid, const char* name, struct rusage* usage) {
  int status;
  if (wait4(pid, &status, 0, usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "run_timed: %s did not end with status 0\n", name);
    exit(1);
  }
}

int main(int argc, char** argv) {
  int piped = argc > 1 && strcmp(argv[1], "-p") == 0;
  argv += piped;
  argc -= piped;
  if (argc < 4) {
    fprintf(stderr, "usage: run_timed [-p] COUNT INPUT PROGRAM [ARG...]\n");
    return 2;
  }
  long count = strtol(argv[1], NULL, 10);
  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  char* cat_argv[] = {"cat", NULL};
  for (long i = 0; i < count; ++i) {
    int in_fd = open(argv[2], O_RDONLY | O_CLOEXEC);
    if (in_fd < 0 || null_fd < 0) {
      perror("run_timed: open");
      return 1;
    }
    struct rusage usage;
    long long begin = now_ns();
    if (piped) {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) {
        perror("run_timed: pipe");
        return 1;
      }
      pid_t head = start(argv + 3, in_fd, ends[1]);
      pid_t tail = start(cat_argv, ends[0], null_fd);
      close(ends[0]);
      close(ends[1]);
      wait_ok(head, argv[3], &usage);
      wait_ok(tail, "cat", NULL);
    } else {
      wait_ok(start(argv + 3, in_fd, null_fd), argv[3], &usage);
    }
    long long elapsed = now_ns() - begin;
    close(in_fd);
    long long cpu_us = (long long)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL +
                       usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    printf("%lld %ld %lld\n", elapsed, usage.ru_maxrss, cpu_us);
  }
  return 0;
}
