// Formats written the DOS compiler's way. There a string conversion may carry the far-pointer
// size prefix, "%Fs", which means exactly "%s"; the C library would read "%F" as a floating-point
// conversion. Every formatter of the program hands its format through here first.
#pragma once

#include <string>

namespace platform {

// `format` with each "F" prefix of a string conversion dropped ("%Fs" -> "%s", "%-12Fs" ->
// "%-12s"). Returns `format` itself when there is none, else the changed form kept in `storage`.
const char* cFormat(const char* format, std::string* storage);

}  // namespace platform
