// Small file-system operations on the mail area.
#pragma once

#include <string>

bool removeTree(const std::string& directory);
void deleteMatching(const std::string& pattern);
bool anyMatch(const std::string& pattern);
void countBags();
