// Start-up of the platform layer for the program: the drive, the program folder, the console.
#pragma once

#include <string>

namespace platform {

// Mounts the working directory as drive C:, remembers the folder of the executable named by
// `argv0` (for finding the archivers beside it) and installs the standard console.
void initialisePlatform(const char* argv0);

// Writes `text` to standard output as it stands, before any console exists (help and version).
void writeStandardOutput(const std::string& text);
// The same for standard error.
void writeStandardError(const std::string& text);

// The memory this process could still get, in bytes, as the memory screen reports it: the
// machine's available memory within the process's own limits (address space, data, control
// groups); an unsigned 32-bit figure, so at most 4294967295.
unsigned long freeHeapBytes();

}  // namespace platform
