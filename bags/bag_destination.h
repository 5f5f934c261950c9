// The destination net and node that a bag's name carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads a decimal number of at most `width` characters from position `from` of `name` into
// `value`; a field without digits leaves `value` as it was.
void readNameNumber(const std::string& name, size_t from, size_t width, int16_t* value);
// The destination net (extension, from the 10th character) and node (6th to 8th characters) of a
// top-level bag's name, into the run state.
void readDestination(const std::string& bagName);
