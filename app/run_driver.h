// The program's entry: the start-up, the two walks and the end of a run.
#pragma once

#include <string>
#include <vector>

// Runs Quillfen with the arguments after the program name over the drive already mounted, with the
// console already installed. Returns the exit code.
int runQuillfen(const std::vector<std::string>& arguments);
