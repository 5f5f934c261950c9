// The status window's two progress lines for the top-level bag being processed.
#pragma once

#include <cstdint>
#include <string>

// Raises the bag number and shows the two progress lines for the top-level bag `bagName`.
void showBagProgress(const std::string& bagName);
// The percentage complete before bag number `bagNumber` of `totalBags`; 0 when the total is not
// above zero (a bag that appeared after the count at start-up).
double percentComplete(int32_t bagNumber, int32_t totalBags);
