/*
 * Scans the arguments for a help or version request, prints usage text, and sets the buffering of
 * standard output.
 */
#include "archiver_support/program_usage.h"

#include <cstdio>
#include <cstring>

namespace tools {

bool answerHelpOrVersion(int argc, char** argv, const char* program, const char* usage,
                         int* status) {
  for (int i = 1; i < argc; ++i) {
    bool help = std::strcmp(argv[i], "--help") == 0;
    if (!help && std::strcmp(argv[i], "--version") != 0) continue;
    // Buffered text may fail to go out only at the flush, so both results decide the status.
    int written = help ? std::fputs(usage, stdout)
                       : std::printf("%s (Quillfen) %s\n", program, QF_VERSION);
    *status = written < 0 || std::fflush(stdout) != 0 ? 1 : 0;
    return true;
  }
  return false;
}

void printUsageError(const char* usage) { std::fputs(usage, stderr); }

void bufferListing() {
  // Static because stdio still uses it after this function returns, up to the flush at exit.
  static char buffer[1 << 13];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

}  // namespace tools
