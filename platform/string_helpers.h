// Small string helpers shared by the mail program and the archiver programs. Case is DOS case:
// only the ASCII letters a-z and A-Z are folded, every other byte (code page 437 letters above 0x7F
// included) stays as it is, whatever the C library's locale says.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The character in upper case: 'a'-'z' become 'A'-'Z', every other byte is unchanged.
char upperChar(char c);

// The text with its ASCII letters in upper case.
std::string upperCase(std::string text);

// Whether two texts are the same but for the case of their ASCII letters.
bool sameIgnoringCase(std::string_view a, std::string_view b);

// Whether `text` begins with `prefix`, the case of ASCII letters aside.
bool beginsWithIgnoringCase(std::string_view text, std::string_view prefix);

// The text as a listing line shows it: every control character (below 0x20, and 0x7F) as "?",
// so that no name or comment can break a listing line or make one of its own.
std::string listingText(std::string text);

// Formats like printf into a string of any length.
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
