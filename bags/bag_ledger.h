// The bag ledger: QUILLFEN.DAT in the host directory lists every top-level bag a run met, with its
// size and bag stamp, and under each gathering bag the names of the inner bags it held. At start-up
// the last run's ledger becomes QUILLFEN.$$$ and answers, for each bag of this run, whether the bag
// is unchanged since then.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_drive.h"

// A file's DOS date and time packed as one number: date x 65536 + time.
inline uint32_t bagStamp(uint16_t date, uint16_t time) {
  return static_cast<uint32_t>(date) << 16 | time;
}

// Rotates QUILLFEN.DAT to QUILLFEN.$$$, creates the new QUILLFEN.DAT and reads the previous one.
void openBagLedger();
// A run that was interrupted was inside the bag of the last top-level line it recorded (a gathering
// bag's line is written before its inner bags are processed), or had just finished it: that line
// is not taken as true, and the bag is processed again as if the ledger did not know it.
void distrustLastRecordedBag();
// Closes the previous ledger (the exit summary's first step; it then deletes QUILLFEN.$$$).
void closePreviousLedger();
// Whether every line written to the new ledger so far has reached its file; when not, `error`
// gets why (errno). True without a ledger: that it could not be made was told at start-up.
bool bagLedgerWritten(int* error);
// Closes the new ledger (the end of the program; tests).
void closeBagLedger();

// Appends the bag line of bagDirectory\bagName (name, size and stamp of the file as found now).
// With `expected`, only while the file is that version: a bag another program wrote since the run
// left it must not be taken for done. False, writing nothing, when the bag is not there as asked.
bool writeBagLine(const std::string& bagDirectory, const std::string& bagName,
                  const platform::FileVersion* expected = nullptr);
// Appends the bag line of a top-level bag with the size and stamp that its ledger test was given,
// whatever stands there now: a bag changed since that test differs from its line, and the next
// run processes it.
void writeBagLineAs(const std::string& bagName, uint32_t size, uint32_t stamp);
// The write position of the new ledger, and the in-place rewrite of the bag line written there
// (with `expected` as for writeBagLine); false when the line could not be rewritten so.
long markBagLine();
bool rewriteBagLine(long mark, const std::string& bagDirectory, const std::string& bagName,
                    const platform::FileVersion* expected = nullptr);
// Takes back every line written since `mark`: a gathering bag that could not be processed whole
// is not recorded, so that the next run takes it up again.
void forgetBagLinesFrom(long mark);
// An inner-name line at 3 x nestingDepth blanks.
void writeInnerName(const std::string& name);
// The recorded inner names, each at 3 x (nestingDepth + 1) blanks.
void writeInnerNames();

enum : int { LEDGER_UNCHANGED = 0, LEDGER_CHANGED = 1, LEDGER_NONE = 2 };
// Whether a top-level bag is unchanged since the last run. `size` and `stamp` are the bag's as the
// walk's directory search found them: a bag is unchanged only with its recorded size and stamp.
// Only an unchanged gathering bag has recorded inner names (to carry into the new ledger); inside
// a changed one every inner bag is processed.
int testBagLedger(const std::string& bagName, uint32_t size, uint32_t stamp);
// The same answer, without taking up the bag's recorded inner names: for a look ahead at a bag
// whose turn has not come.
int peekBagLedger(const std::string& bagName, uint32_t size, uint32_t stamp);

// The recorded inner names of the top-level bag under test.
bool isRecordedInner(const std::string& name);
void clearRecordedInnerNames();
const std::vector<std::string>& recordedInnerNames();
