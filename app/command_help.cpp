#include "app/command_help.h"

#include "app/switches.h"
#include "run/exit_codes.h"

namespace {

// Help is asked for as the switches are given: any argument that begins with one of these
// (/HELP, -help, -?, --helpme), letters in any case. No switch of a run begins with "/H" or "/?".
bool asksForHelp(const std::string& argument) {
  return matchesSwitch(argument, "/?") || matchesSwitch(argument, "/H") ||
         matchesSwitch(argument, "--HELP");
}

// The version, by the same rule: /VERSION, -V, -version, --version. No switch begins with "/V".
bool asksForVersion(const std::string& argument) {
  return matchesSwitch(argument, "/V") || matchesSwitch(argument, "--VERSION");
}

}  // namespace

std::string usageText() {
  return R"(Usage: quillfen [switch ...]

Brings the route lines of the mail bags in \MAILOUT up to date, traps looping
bags in \MAILOUT\LOOPING and tells the sysop. Run it from the folder that is
the BBS's drive C:, with GTPATH naming the host directory:

    cd /srv/bbs && GTPATH='C:\GT' quillfen /STATS

Switches (also with "-" for "/", letters in any case):
  /NOLOG             keep no run log this time
  /NEWLOG            start the run log afresh
  /STATS             keep weekly totals; post the weekly report to the sysop
  /STATS:file        keep weekly totals; append the weekly report to file
  /ARCLOG            archive the run log into MOSSBAY\QFLOGSAV.ZIP on Sundays
  /ARCLOG:MONTHLY    archive it on the first day of each month
  /NC                leave the main window on the screen at the end
  /NOMSG             post no messages into the host's message base
  /MAXLOG:size       trim the run log to about size bytes: 64000, 64K, 64KB,
                     1M or 1MB (K a thousand, M a million); 0 never trims
  /BIOS              screen output through the video services
  /?, /HELP, -h, --help       show this help
  /VERSION, -V, --version     show the version
An argument that begins with "/" and matches no switch is named on standard
error and passed over; one that begins with "-" stops the run (code 64).

Environment:
  GTPATH             the host directory as a DOS path, such as C:\GT (required)

Files (in the host directory unless a path is given):
  SCHEDULE.BBS       this system's NET= and NODE= (read)
  GT.CNF, SYSOP.BBS  the message base (SM=) and the sysop's name (read)
  QUILLFEN.DAT       the bag ledger, read and rewritten by every run
  QUILLFEN.LCK       the run lock: one run at a time
  MOSSBAY\           QUILLFEN.LOG (run log), QUILLFEN.STS (weekly totals),
                     QFLOGSAV.ZIP (log archive)
  \MAILOUT           the bags; \MAILOUT\LOOPING keeps the looping ones,
                     \MAILOUT\H is the work folder while a run is busy

Exit codes: 0 done; 2 SCHEDULE.BBS missing, without NET= or NODE=, or a
            net or node out of range; 4 GTPATH not set or empty;
            6 out of memory; 8 another run (or a program it started) holds
            the run lock; 10 the run lock cannot be taken (no rights, not a
            plain file); 12 the run could do nothing (\MAILOUT unusable, no
            PKUNZIP, every bag that needed work left for a reason of the
            drive, or run as root, it could not become the drive's owner);
            64 unknown option; 128 + n stopped by signal n (Ctrl-C: 130).
What needs the sysop is also written to standard error, one line each,
beginning "quillfen: ".
)";
}

std::string versionText() { return "Quillfen " QF_VERSION "\n"; }

CommandAnswer answerCommandLine(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (asksForHelp(argument)) return {true, kExitNormal, usageText(), ""};
    if (asksForVersion(argument)) return {true, kExitNormal, versionText(), ""};
    if (!argument.empty() && argument[0] == '-' && !isRunSwitch(argument)) {
      return {true, kExitUsage, "",
              "quillfen: unknown option " + shownArgument(argument) +
                  ": nothing was done (a switch is written /NAME or -NAME)\n" + usageText()};
    }
  }
  return {};
}
