// Help and version on request: a new user's `quillfen --help` explains the program instead of
// processing the mail.
#pragma once

#include <string>
#include <vector>

// What the command line asks before any run: help, the version, or nothing (a run). An argument
// that begins with "/?" or "/H" (each also with "-") or "--help" asks for the usage; one that
// begins with "/V" (also "-V", "-version") or "--version" for the version, letters in any case,
// as the switches are matched. Any other argument that begins with "-" and is no switch in its
// "-" form is an option written the Linux way that this program does not know: the run is not
// started. The first such argument decides. No switch begins with these texts, so every other
// argument keeps its meaning.
struct CommandAnswer {
  bool answered = false;  // false: no question, the run goes on
  int exitCode = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};
CommandAnswer answerCommandLine(const std::vector<std::string>& arguments);

std::string usageText();
std::string versionText();
