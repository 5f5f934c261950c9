// The looping trap report: a box of code page 437 double lines with a shadow of half-tone blocks,
// naming the trapped bag and, when it came out of a gathering bag, that gathering bag. A name of
// twelve characters (an 8.3 name using every place) fills its line to the box's right edge.
#include "reports/looping_report.h"

#include "platform/dos_drive.h"
#include "reports/message_base.h"
#include "run/sysop_notice.h"

namespace {

const std::string kDoubleRule(49, '\xCD');  // ═
const std::string kShadowLine(47, '\xB1');  // ▒

void writeLoopingReport(platform::DosFile& out, const std::string& gatheringBagName,
                        const std::string& trappedBagName) {
  out.write("\n             \xC9" + kDoubleRule + "\xBB \n");
  out.write("             \xBA               Quillfen Looping Trap             \xBA \n");
  out.write("             \xBA                                                 \xBA\xB1\xB1 \n");
  out.write("             \xBA  Just wanted to let you know that ");
  out.write("Quillfen 1.5");
  out.write("  \xBA\xB1\xB1 \n");
  out.write("             \xBA  has detected a Looping Bag Traveling Through   \xBA\xB1\xB1 \n");
  out.write("             \xBA  Your System. The Following Bag Has Been Moved  \xBA\xB1\xB1 \n");
  out.printf("             \xBA      To %c:\\MAILOUT\\LOOPING For Your Disposal    \xBA\xB1\xB1 \n",
             platform::currentDrive());
  out.printf("             \xBA                  %s                   \xBA\xB1\xB1 \n",
             trappedBagName.c_str());
  if (!gatheringBagName.empty()) {
    out.write("             \xBA            This Bag Was Removed From            \xBA\xB1\xB1 \n");
    out.printf("             \xBA                  %s                   \xBA\xB1\xB1 \n",
               gatheringBagName.c_str());
  }
  out.write("             \xC8" + kDoubleRule + "\xBC\xB1\xB1 \n");
  out.write("                   " + kShadowLine + " \n\n");
  out.write("    Sincerely,\n\n    ");
  out.write("Quillfen 1.5");
  out.write("\n\n");
}

}  // namespace

int reportLoopingBag(const std::string& gatheringBagName, const std::string& trappedBagName,
                     const AppendWatcher& beforeAppend) {
  const int result = postSysopMessage(
      "Quillfen LOOP Report",
      [&](platform::DosFile& out) { writeLoopingReport(out, gatheringBagName, trappedBagName); },
      beforeAppend);
  if (result != kMessagePosted) {
    std::string text = "Looping bag " + trappedBagName + " is stored in " +
                       namedPath("\\MAILOUT\\LOOPING\\" + trappedBagName);
    if (!gatheringBagName.empty()) text += ", taken out of " + gatheringBagName;
    tellSysopAndLog(text + ", but the report to the sysop could not be posted: " + postFailure());
  }
  return result;
}
