// Code page 437 to Unicode, as the PC text screen shows it: the control codes as their graphic
// glyphs, the upper half as the accented letters, box drawing and symbols of the PC.
#include "platform/cp437.h"

namespace platform {

namespace {

const char* const kControls[32] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
};

const char* const kUpperHalf[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",  // 80
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",  // 90
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",  // A0
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",  // B0
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",  // C0
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",  // D0
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",  // E0
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",  // F0
};

// The printable ASCII range as one NUL-separated string, two bytes a character.
struct AsciiTable {
  char text[96 * 2];
  AsciiTable() {
    for (int c = 0x20; c < 0x7F; ++c) {
      text[(c - 0x20) * 2] = char(c);
      text[(c - 0x20) * 2 + 1] = '\0';
    }
  }
};

}  // namespace

const char* cp437ToUtf8(uint8_t c) {
  static const AsciiTable ascii;
  if (c < 0x20) return kControls[c];
  if (c == 0x7F) return "⌂";
  if (c >= 0x80) return kUpperHalf[c - 0x80];
  return &ascii.text[(c - 0x20) * 2];
}

std::string cp437TextToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (c == '\n' || c == '\r' || c == '\a') out += ch;
    else out += cp437ToUtf8(c);
  }
  return out;
}

}  // namespace platform
