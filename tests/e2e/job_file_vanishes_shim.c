/* Loaded into a program under test: the job file (*.dat) opens once and then
   is gone, as when the host deletes it between the program's two reads. Both
   ways a file is opened are covered: fopen and open. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>

static int job_file_opens;

/* True when `path` is the job file opened before: this open must fail. */
static int job_file_gone(const char* path) {
  const size_t length = strlen(path);
  if (length > 4 && strcmp(path + length - 4, ".dat") == 0 && ++job_file_opens > 1) {
    errno = ENOENT;
    return 1;
  }
  return 0;
}

FILE* fopen(const char* path, const char* mode) {
  static FILE* (*real_fopen)(const char*, const char*);
  if (!real_fopen) real_fopen = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, "fopen");
  if (job_file_gone(path)) return NULL;
  return real_fopen(path, mode);
}

static int open_with(const char* name, const char* path, int flags, va_list args) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) mode = (mode_t)va_arg(args, int);
  if (job_file_gone(path)) return -1;
  int (*real_open)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, name);
  return real_open(path, flags, mode);
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = open_with("open", path, flags, args);
  va_end(args);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = open_with("open64", path, flags, args);
  va_end(args);
  return fd;
}
