// Code page 437 as Unicode, for showing the screen and its text on a UTF-8 terminal.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The UTF-8 form of one code page 437 character (control codes shown as their graphic glyphs).
const char* cp437ToUtf8(uint8_t c);
// A whole text; line feed, carriage return and bell stay what they are.
std::string cp437TextToUtf8(const std::string& text);

}  // namespace platform
