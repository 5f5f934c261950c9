// The archiver programs take their 8.3 name and pattern rules from the drive's, so that the programs
// and the mail program agree on which names exist and what a pattern matches.
#include "tools/dos_names.h"

#include "platform/dos_names.h"

namespace tools {

bool isPlainDosName(const std::string& name) { return platform::isDosFileName(name); }

bool hasWildcards(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
}

bool matchesDosPattern(const std::string& pattern, const std::string& name) {
  return platform::isDosFileName(name) && platform::matchesDosPattern(pattern, name);
}

}  // namespace tools
