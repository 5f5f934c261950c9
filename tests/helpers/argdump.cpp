// Test helper for the command interpreter: writes its working directory, its program path and
// each argument on a line of its own to standard output. "-stdin" as the first argument copies
// standard input after them; "-exit N" ends with exit status N.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  char cwd[4096];
  std::printf("cwd=%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
  std::printf("prog=%s\n", argv[0]);
  for (int i = 1; i < argc; ++i) std::printf("arg=%s\n", argv[i]);
  if (argc > 1 && std::strcmp(argv[1], "-stdin") == 0) {
    int c;
    while ((c = std::getchar()) != EOF) std::putchar(c);
  }
  if (argc > 2 && std::strcmp(argv[1], "-exit") == 0) return std::atoi(argv[2]);
  return 0;
}
