// The looping trap report: a boxed notice to the sysop, posted into the host's message base, that
// names a trapped bag as it is stored in \MAILOUT\LOOPING and, when it was taken out of a gathering
// bag, that gathering bag.
#pragma once

#include <string>

#include "reports/message_base.h"

// `gatheringBagName` empty: the bag was a top-level bag. Returns postSysopMessage's result;
// `beforeAppend` hears where the posting stands before it appends anything. A report that could
// not be posted is named on standard error and in the run log (the bag, where it is stored, and
// why), and the run goes on.
int reportLoopingBag(const std::string& gatheringBagName, const std::string& trappedBagName,
                     const AppendWatcher& beforeAppend = nullptr);
