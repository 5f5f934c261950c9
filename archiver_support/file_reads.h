// Whole-file reads for the archiver programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Reads a whole file. False when it cannot be opened or read (errno tells why).
bool readWholeFile(const std::string& path, std::vector<uint8_t>* out);

}  // namespace tools
