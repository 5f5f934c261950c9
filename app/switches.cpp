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

std::string shownArgument(const std::string& argument) {
  std::string shown = platform::listingText(argument);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  }
  return shown;
}

bool readByteCount(const std::string& text, uint32_t* value) {
  constexpr uint64_t kLargest = 0xFFFFFFFFu;
  size_t i = 0;
  uint64_t n = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    n = std::min<uint64_t>(n * 10 + static_cast<uint64_t>(text[i] - '0'), kLargest);
  }
  if (i == 0) return false;
  std::string unit = text.substr(i);
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  uint64_t factor = 0;
  if (unit.empty() || unit == "B") factor = 1;
  if (unit == "K" || unit == "KB") factor = 1000;
  if (unit == "M" || unit == "MB") factor = 1000000;
  if (factor == 0) return false;
  *value = static_cast<uint32_t>(std::min<uint64_t>(n * factor, kLargest));
  return true;
}

namespace {

// /MAXLOG's value. One that cannot be read leaves the log untrimmed, whatever an earlier /MAXLOG
// said: a limit the sysop did not write is worse than none.
void readMaxLog(const std::string& arg, RunOptions& options, std::vector<std::string>& told) {
  const std::string value = arg.substr(8);
  if (readByteCount(value, &options.maxLogBytes)) return;
  options.maxLogBytes = 0;
  told.push_back(shownArgument(arg) + ": " + (value.empty() ? "no size" : shownArgument(value)) +
                 " is not a size in bytes (such as 64000, 64K or 1M); the run log is not trimmed");
}

// /ARCLOG's value, after a colon: WEEKLY or MONTHLY (by the prefix rule). Any other is taken as
// weekly, as the switch alone is, and the sysop is told.
void readArcLog(const std::string& arg, RunOptions& options, std::vector<std::string>& told) {
  options.archiveMode = 1;
  if (matchesSwitch(arg, "/ARCLOG:MONTHLY")) {
    options.archiveMode = 2;
  } else if (arg.size() > 7 && arg[7] == ':' && !matchesSwitch(arg, "/ARCLOG:WEEKLY")) {
    told.push_back(shownArgument(arg) + ": " + shownArgument(arg.substr(8)) +
                   " is not WEEKLY or MONTHLY; the run log is archived weekly (on Sundays)");
  }
}

// Applies `arg` to `options`; false when it matches no switch. What the sysop must be told of
// its value goes to `told`.
bool applySwitch(const std::string& arg, RunOptions& options, std::vector<std::string>& told) {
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
    readArcLog(arg, options, told);
  } else if (matchesSwitch(arg, "/NC")) {
    options.keepScreen = true;
  } else if (matchesSwitch(arg, "/NOMSG")) {
    options.postMessages = false;
  } else if (matchesSwitch(arg, "/MAXLOG:")) {
    readMaxLog(arg, options, told);
  } else if (matchesSwitch(arg, "/BIOS")) {
    options.directVideo = false;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool isRunSwitch(const std::string& argument) {
  RunOptions scratch;
  std::vector<std::string> told;
  return applySwitch(argument, scratch, told);
}

std::vector<std::string> readSwitches(const std::vector<std::string>& arguments,
                                      RunOptions& options) {
  std::vector<std::string> told;
  for (const std::string& arg : arguments) {
    // Anything else is passed over; one written as a switch is most likely a mistyped one, which
    // the sysop is told of, since the run then goes on without it.
    if (!applySwitch(arg, options, told) && writtenAsSwitch(arg)) {
      told.push_back("unknown switch " + shownArgument(arg) + " passed over (see quillfen --help)");
    }
  }
  return told;
}
