// Help and version on request: a new user's `quillfen --help` explains the program instead of
// processing the mail.
#pragma once

#include <string>
#include <vector>

// What to print for the arguments after the program name, or "" when they ask for neither help
// nor the version. An argument that begins with "/?", "/H" (each also with "-") or "--help" asks
// for the usage, one that begins with "--version" for the version, letters in any case, as the
// switches are matched; the first such argument decides. No switch begins with these texts, so
// every other argument keeps its meaning.
std::string helpRequested(const std::vector<std::string>& arguments);

std::string usageText();
std::string versionText();
