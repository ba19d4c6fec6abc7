// Loaded into a child with LD_PRELOAD: with VARDECK_KILL_AT_SYNC=N the
// process is killed as its Nth fsync or fdatasync begins, where a power
// loss would stop it. Each call also prints its number on stderr with
// VARDECK_COUNT_SYNCS set, so a test knows how many there are.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static int calls;

static void before_sync(void) {
  ++calls;
  const char* at = getenv("VARDECK_KILL_AT_SYNC");
  if (at && calls == atoi(at)) raise(SIGKILL);
  if (getenv("VARDECK_COUNT_SYNCS")) fprintf(stderr, "sync %d\n", calls);
}

int fsync(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  before_sync();
  return real(fd);
}

int fdatasync(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
  before_sync();
  return real(fd);
}
