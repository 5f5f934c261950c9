// Test helper: starts a program with a signal already pending, so that the program meets it at
// the first moment it can: "pending_signal N PROGRAM ARGUMENTS..." blocks signal N, sends it to
// itself and executes PROGRAM, which inherits the blocked signal still pending.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: pending_signal SIGNAL PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  int signalNumber = std::atoi(argv[1]);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signalNumber);
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0 || kill(getpid(), signalNumber) != 0) return 2;
  execv(argv[2], argv + 2);
  std::perror(argv[2]);
  return 127;
}
