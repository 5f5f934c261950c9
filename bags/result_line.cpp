/*
 * Each result line goes out twice, as markup in the main window and as plain text in the run log,
 * so a change of wording must be made in both strings.
 */
#include "bags/result_line.h"

#include "run/run_log.h"
#include "run/run_records.h"
#include "run/sysop_notice.h"
#include "textwin/markup_printer.h"

void showResultLine(int16_t foreground, const std::string& screenText, const std::string& logText) {
  WindowPrint(runState.mainWindow, static_cast<int16_t>(3 * runState.nestingDepth + 1),
              runState.mainWindowRow, 0, foreground, screenText.c_str());
  raiseMainWindowRow(runState.mainWindowRow);
  logLine("%s", logText.c_str());
}

void showNoChange(const std::string& bagName) {
  showResultLine(9, bagName + " //C- No Change Since Last //RQuill//Bfen //CRun",
                 bagName + " - No Change Since Last Quillfen Run");
}

// The reason `why` reaches only the sysop's line, as "text: why"; when empty, the colon is left
// out too.
void showLeftAlone(const std::string& bagName, const std::string& text, const std::string& why) {
  showResultLine(12, bagName + "  //W<---  //Y" + text, bagName + "  <---  " + text);
  tellSysopOfBag(bagName, why.empty() ? text : text + ": " + why);
}
