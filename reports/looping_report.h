// The looping trap report: a boxed notice to the sysop, posted into the host's message base, that
// names a trapped bag as it is stored in \MAILOUT\LOOPING and, when it was taken out of a gathering
// bag, that gathering bag.
#pragma once

#include <string>

// `gatheringBagName` empty: the bag was a top-level bag. Returns postSysopMessage's result.
int reportLoopingBag(const std::string& gatheringBagName, const std::string& trappedBagName);
