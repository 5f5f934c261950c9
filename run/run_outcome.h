// What a run got done, for its exit code: a run that met work and could do none of it (the mail
// area could not be used, every bag that needed work was left as it was) must not end as a
// success, or a systemd unit shows success and a script reads "all bags processed".
#pragma once

// A new run: nothing done, nothing failed.
void forgetRunOutcome();
// A top-level bag got its work: repacked and recorded, or trapped into LOOPING.
void noteWorkDone();
// Work that was needed could not be done: a folder of the mail area that could not be entered or
// made, a bag not unpacked whole or not repacked, a looping bag not moved. Bags left alone by the
// rules (unchanged, corrupted, unconsolidated, changed by another program) are neither.
void noteWorkFailed();
// Whether something failed and nothing was done.
bool couldDoNothing();
