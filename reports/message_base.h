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

// Where a posting stood just before it appended anything: the lengths of MESSAGE.CTL and of the
// message file its text goes to. Kept by a caller that must know, after a run killed half-way
// through the posting, whether the message is there.
struct MessageAppend {
  std::string controlPath;  // DOS paths
  long controlLength = 0;
  std::string textPath;
  long textLength = 0;
};
// Told where the posting stands before the first byte is appended.
using AppendWatcher = std::function<void(const MessageAppend& where)>;

// Posts a message from this program to the sysop with `subject` (at most 30 characters) and the
// text that `writeBody` writes. `beforeAppend`, when given, hears of the posting before its text.
int postSysopMessage(const std::string& subject, const MessageBodyWriter& writeBody,
                     const AppendWatcher& beforeAppend = nullptr);

// What became of a posting that a killed run began at `where`.
enum class InterruptedPost {
  Posted,     // its record reached MESSAGE.CTL: the message is there
  NotPosted,  // no record: a text it left without one is cut off the message file again, so that
              // the message can be posted afresh
  Untrusted,  // `where` is no posting this program began in the message base that GT.CNF names
              // (another file, another message file than the next message's, or text there that
              // is not the start of one of its messages): nothing is touched; `why` says which
};
// Settles the posting. Only the message base that GT.CNF names is ever touched, and of its message
// file only text that begins as this program begins a message.
InterruptedPost settleInterruptedPost(const MessageAppend& where, std::string* why);

// Why the last posting that failed did so: the file, with its Linux path, and the reason
// ("C:\GT\GT.CNF (/srv/bbs/GT/GT.CNF): No such file or directory").
const std::string& postFailure();
