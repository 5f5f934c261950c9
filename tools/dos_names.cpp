#include "tools/dos_names.h"

#include <cstring>

namespace tools {

namespace {

bool isNameChar(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 'a' && c <= 'z') return true;
  if (c >= '0' && c <= '9') return true;
  return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// The pattern part or name part blown up to its fixed DOS width: "*" becomes "?" up to the width,
// the rest is padded with blanks (which "?" also matches).
std::string expand(const std::string& part, size_t width) {
  std::string out;
  for (char c : part) {
    if (out.size() == width) break;
    if (c == '*') {
      out.append(width - out.size(), '?');
      break;
    }
    out += c;
  }
  out.append(width - out.size(), ' ');
  return out;
}

void split(const std::string& text, std::string* base, std::string* ext, bool* hasPoint) {
  size_t point = text.rfind('.');
  *hasPoint = point != std::string::npos;
  *base = *hasPoint ? text.substr(0, point) : text;
  *ext = *hasPoint ? text.substr(point + 1) : std::string();
}

}  // namespace

bool isPlainDosName(const std::string& name) {
  size_t point = name.find('.');
  std::string base = name.substr(0, point);
  std::string ext = point == std::string::npos ? std::string() : name.substr(point + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (point != std::string::npos && ext.empty()) return false;
  for (unsigned char c : base + ext) {
    if (!isNameChar(c)) return false;
  }
  return true;
}

bool hasWildcards(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
}

bool matchesDosPattern(const std::string& pattern, const std::string& name) {
  if (!isPlainDosName(name)) return false;
  std::string pattBase, pattExt, nameBase, nameExt;
  bool pattPoint, namePoint;
  split(upperCase(pattern), &pattBase, &pattExt, &pattPoint);
  split(upperCase(name), &nameBase, &nameExt, &namePoint);
  if (!pattPoint && pattBase == "*") pattExt = "*";
  std::string want = expand(pattBase, 8) + expand(pattExt, 3);
  std::string have = expand(nameBase, 8) + expand(nameExt, 3);
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] != '?' && want[i] != have[i]) return false;
  }
  return true;
}

std::string upperCase(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace tools
