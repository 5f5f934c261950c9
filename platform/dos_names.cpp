/*
 * Decides whether a name is a valid DOS 8.3 name and whether a pattern matches it. Both checks
 * split the text at its first point. Matching first refuses an invalid name, then turns pattern
 * and name into upper-case forms of eleven characters, which are compared position by position.
 */
#include "platform/dos_names.h"

#include <cstring>

#include "platform/string_helpers.h"

namespace platform {

namespace {

// Pads one part of a pattern or name to its DOS width: a "*" fills the rest with "?" (anything
// after it is ignored, as DOS does), blanks pad the end.
std::string dosTemplate(const std::string& part, size_t width) {
  std::string out;
  for (char c : part) {
    if (out.size() == width) break;
    if (c == '*') {
      out.append(width - out.size(), '?');
      break;
    }
    out += upperChar(c);
  }
  out.append(width - out.size(), ' ');
  return out;
}

void splitName(const std::string& name, std::string* base, std::string* ext) {
  // Only the first point splits, so in "A.B.C" the extension is "B.C", which isDosFileName refuses
  // for its point.
  size_t point = name.find('.');
  *base = name.substr(0, point);
  *ext = point == std::string::npos ? "" : name.substr(point + 1);
}

bool isDeviceName(const std::string& base) {
  static const char* const devices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                        "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  for (const char* device : devices)
    if (sameIgnoringCase(base, device)) return true;
  return false;
}

bool isDosNameChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u >= 0x7F) return false;  // controls, blank, and bytes that are not ASCII
  return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

}  // namespace

bool isDosFileName(const std::string& name) {
  std::string base, ext;
  splitName(name, &base, &ext);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (name.find('.') != std::string::npos && ext.empty()) return false;
  for (char c : base + ext)
    if (!isDosNameChar(c)) return false;
  // Only the base is compared, so "con.txt" is refused just as "CON" is.
  return !isDeviceName(base);
}

bool matchesDosPattern(const std::string& pattern, const std::string& name) {
  if (!isDosFileName(name)) return false;
  std::string patternBase, patternExt, base, ext;
  splitName(pattern, &patternBase, &patternExt);
  splitName(name, &base, &ext);
  if (base.size() > 8 || ext.size() > 3) return false;
  std::string want = dosTemplate(patternBase, 8) + dosTemplate(patternExt, 3);
  std::string have = dosTemplate(base, 8) + dosTemplate(ext, 3);
  // "B*.*" becomes "B" and ten "?", while "bag.1" becomes "BAG", five blanks, "1" and two blanks.
  // A "?" also accepts a padding blank, so shorter names match; the pattern "BAG" fails here, its
  // blank meeting the "1".
  for (size_t i = 0; i < want.size(); ++i)
    if (want[i] != '?' && want[i] != have[i]) return false;
  return true;
}

bool hasWildcards(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

}  // namespace platform
