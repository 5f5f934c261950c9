// The command-line switches. Each argument is compared with the switch texts in a fixed order; the
// first that matches decides. A switch matches when the argument begins with its text over the
// characters given, ASCII letters compared without regard to case, in a "/" and a "-" form.
#include "app/switches.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "platform/string_helpers.h"

bool matchesSwitch(const std::string& argument, const char* text) {
  std::string_view want(text);
  std::string_view given(argument);
  if (!want.empty() && want[0] == '/') {
    if (given.empty() || (given[0] != '/' && given[0] != '-')) return false;
    want.remove_prefix(1);
    given.remove_prefix(1);
  }
  return platform::beginsWithIgnoringCase(given, want);
}

bool writtenAsSwitch(const std::string& argument) {
  return !argument.empty() && (argument[0] == '/' || argument[0] == '-');
}

namespace {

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

// Applies `arg` to `options`; false when it matches no switch.
bool applySwitch(const std::string& arg, RunOptions& options) {
  if (matchesSwitch(arg, "/NOLOG")) {
    options.logMode = 0;
  } else if (matchesSwitch(arg, "/NEWLOG")) {
    options.logMode = 2;
  } else if (matchesSwitch(arg, "/STATS")) {
    options.statsMode = 1;
    if (arg.size() > 7 && arg[6] == ':') {
      options.statsFile = arg.substr(7);
      options.statsMode = 2;
    }
  } else if (matchesSwitch(arg, "/ARCLOG")) {
    options.archiveMode = 1;
    if (matchesSwitch(arg, "/ARCLOG:MONTHLY")) options.archiveMode = 2;
  } else if (matchesSwitch(arg, "/NC")) {
    options.keepScreen = true;
  } else if (matchesSwitch(arg, "/NOMSG")) {
    options.postMessages = false;
  } else if (matchesSwitch(arg, "/MAXLOG:")) {
    if (arg.size() > 8) readUnsigned(arg.substr(8), &options.maxLogBytes);
    char last = arg.back();
    if (last == 'K' || last == 'k') {
      options.maxLogBytes = static_cast<uint32_t>(
          std::min<uint64_t>(uint64_t(options.maxLogBytes) * 1000, kLargest));
    }
  } else if (matchesSwitch(arg, "/BIOS")) {
    options.directVideo = false;
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> readSwitches(const std::vector<std::string>& arguments,
                                      RunOptions& options) {
  std::vector<std::string> passedOver;
  for (const std::string& arg : arguments) {
    // Anything else is passed over; one written as a switch is most likely a mistyped one, which
    // the sysop is told of, since the run then goes on without it.
    if (!applySwitch(arg, options) && writtenAsSwitch(arg)) passedOver.push_back(arg);
  }
  return passedOver;
}
