// What every archiver answers to --help and --version, as of any Linux program: the usage or the
// version on standard output and exit status 0. A command line it cannot take gets the usage on
// standard error instead, with its own status.
#pragma once

namespace tools {

// When an argument is "--help" or "--version" (the first of them decides), prints `usage` or the
// version line of `program` on standard output, sets `status` (0, or 1 when standard output could
// not be written) and returns true. The archivers take no argument that begins with "--", so
// these never stand for a file or a member.
bool answerHelpOrVersion(int argc, char** argv, const char* program, const char* usage,
                         int* status);

// The usage, after a command line the program cannot take.
void printUsageError(const char* usage);

// Gives standard output a buffer of the program's own for a listing, which then goes out in
// whole blocks, the rest when the program ends: the C library need not look at what standard
// output is (two calls at the first line) to choose a buffer of its own. Call before any output.
void bufferListing();

}  // namespace tools
