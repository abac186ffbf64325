/* Loaded into a program under test: the process is killed the moment its
   save would put the finished file in place, as by a power cut or kill -9
   in the middle of a save. */
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

int rename(const char* from, const char* to) {
  (void)from;
  (void)to;
  kill(getpid(), SIGKILL);
  return -1;
}
