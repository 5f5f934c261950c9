// The command-line switches. Each argument is compared with the switch texts in a fixed order; the
// first that matches decides. A switch matches when the argument begins with its text over the
// characters given, ASCII letters compared without regard to case, in a "/" and a "-" form.
#include "run/switches.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace {

// Whether `argument` begins with `text` (written with "/"), or with its "-" form.
bool beginsWith(const std::string& argument, const char* text) {
  std::string_view want(text);
  if (argument.size() < want.size()) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    char a = argument[i];
    char w = want[i];
    if (i == 0) {
      if (a != '/' && a != '-') return false;
      continue;
    }
    if (std::toupper(static_cast<unsigned char>(a)) != w) return false;
  }
  return true;
}

constexpr uint32_t kLargest = 0xFFFFFFFFu;

// Reads the leading decimal digits of `text` as an unsigned 32-bit number, as sscanf's "%lu"
// would; false when no digit leads. A number too large for 32 bits gives the largest one rather
// than wrapping to some small limit.
bool readUnsigned(const std::string& text, uint32_t* value) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  uint64_t n = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    n = std::min<uint64_t>(n * 10 + static_cast<uint64_t>(text[i] - '0'), kLargest);
  }
  *value = static_cast<uint32_t>(n);
  return true;
}

void applySwitch(const std::string& arg, RunOptions& options) {
  if (beginsWith(arg, "/NOLOG")) {
    options.logMode = 0;
  } else if (beginsWith(arg, "/NEWLOG")) {
    options.logMode = 2;
  } else if (beginsWith(arg, "/STATS")) {
    options.statsMode = 1;
    if (arg.size() > 7 && arg[6] == ':') {
      options.statsFile = arg.substr(7);
      options.statsMode = 2;
    }
  } else if (beginsWith(arg, "/ARCLOG")) {
    options.archiveMode = 1;
    if (beginsWith(arg, "/ARCLOG:MONTHLY")) options.archiveMode = 2;
  } else if (beginsWith(arg, "/NC")) {
    options.keepScreen = true;
  } else if (beginsWith(arg, "/NOMSG")) {
    options.postMessages = false;
  } else if (beginsWith(arg, "/MAXLOG:")) {
    if (arg.size() > 8) readUnsigned(arg.substr(8), &options.maxLogBytes);
    char last = arg.back();
    if (last == 'K' || last == 'k') {
      options.maxLogBytes = static_cast<uint32_t>(
          std::min<uint64_t>(uint64_t(options.maxLogBytes) * 1000, kLargest));
    }
  } else if (beginsWith(arg, "/BIOS")) {
    options.directVideo = false;
  }
  // Anything else is not a switch and is passed over.
}

}  // namespace

void readSwitches(const std::vector<std::string>& arguments, RunOptions& options) {
  for (const std::string& arg : arguments) applySwitch(arg, options);
}
