// Posting a message to the sysop in the host BBS's own message base: the text goes to a message
// file under GTMSGS, a 128-byte control record to MESSAGE.CTL.
#pragma once

#include <functional>
#include <string>

#include "platform/dos_file.h"

// Writes the text of one message into the open message file (a text stream).
using MessageBodyWriter = std::function<void(platform::DosFile& text)>;

// What postSysopMessage answers. The callers go on with the run either way; a message that was
// not posted is named to the sysop by the caller, with postFailure() as the reason.
enum : int {
  kMessagePosted = 0,        // posted, or messages are switched off (/NOMSG)
  kNoHostConfiguration = 1,  // GT.CNF cannot be opened
  kNoMessageBase = 2,        // MESSAGE.CTL or the message file cannot be used; nothing was written
};

// Posts a message from this program to the sysop with `subject` (at most 30 characters) and the
// text that `writeBody` writes.
int postSysopMessage(const std::string& subject, const MessageBodyWriter& writeBody);

// Why the last posting that failed did so: the file, with its Linux path, and the reason
// ("C:\GT\GT.CNF (/srv/bbs/GT/GT.CNF): No such file or directory").
const std::string& postFailure();
