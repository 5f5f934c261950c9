// The result lines of the walks: one line with colour markup in the main window, at placement
// 3 x nestingDepth + 1 on the next main-window row, and its plain twin in the run log.
#pragma once

#include <cstdint>
#include <string>

// Shows `screenText` (markup) in the main window in `foreground` on black, raises the row, and
// writes `logText` to the run log indented by the nesting depth.
void showResultLine(int16_t foreground, const std::string& screenText, const std::string& logText);

// The "No Change Since Last Quillfen Run" result line of `bagName`.
void showNoChange(const std::string& bagName);

// The result line of a bag left alone, or not recorded, for the reason `text`: in light red, after
// an arrow, as the archiver commands name the bags they leave. The sysop's line on standard error
// adds the system's words `why`, when given.
void showLeftAlone(const std::string& bagName, const std::string& text, const std::string& why = "");
