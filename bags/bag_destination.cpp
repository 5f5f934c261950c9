/*
 * Parses fixed columns of a bag name into the run state's destination net and node.
 */
#include "bags/bag_destination.h"

#include <algorithm>

#include "run/run_records.h"

void readNameNumber(const std::string& name, size_t from, size_t width, int16_t* value) {
  // As a formatted read of at most `width` characters would: an optional sign, then digits.
  size_t at = from, end = std::min(name.size(), from + width);
  bool negative = false;
  // For "B1", `end` is 2 while `at` starts at 9 or 5, so neither this test nor the loop runs and
  // the value stays.
  if (at < end && (name[at] == '+' || name[at] == '-')) negative = name[at++] == '-';
  int number = 0;
  bool digits = false;
  for (; at < end && name[at] >= '0' && name[at] <= '9'; ++at) {
    number = number * 10 + (name[at] - '0');
    digits = true;
  }
  if (digits) *value = static_cast<int16_t>(negative ? -number : number);
}

void readDestination(const std::string& bagName) {
  readNameNumber(bagName, 9, 3, &runState.destinationNet);
  readNameNumber(bagName, 5, 3, &runState.destinationNode);
}
