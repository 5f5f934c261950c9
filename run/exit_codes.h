// The exit codes of the program: what cron's mail, systemd or a wrapper learns of how a run ended.
// 0, 2, 4 and 6 are those a DOS run already gave; the others say what those could not.
#pragma once

constexpr int kExitNormal = 0;       // the run ended normally (also after --help, --version)
constexpr int kExitNoAddress = 2;    // SCHEDULE.BBS missing, without NET= or NODE=, or out of range
constexpr int kExitNoHostPath = 4;   // GTPATH not set, or empty
constexpr int kExitNoMemory = 6;     // memory ran out
constexpr int kExitRunLocked = 8;    // another run (or a program it started) holds the run lock
constexpr int kExitRunLockUnavailable = 10;  // the run lock cannot be taken for another reason
// The run could do nothing: \MAILOUT could not be used, or every bag that needed work was left
// as it was (a full disk, a drive no archiver can write). What failed is on standard error.
constexpr int kExitNothingDone = 12;
// A command-line error (EX_USAGE of sysexits.h): an option written the Linux way that this
// program does not know. Nothing was read or written.
constexpr int kExitUsage = 64;
