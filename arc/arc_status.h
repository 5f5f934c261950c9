// What reading an ARC archive or decoding one of its members came to: the codec's and the
// streams' common answer.
#pragma once

namespace tools {

// Results of reading an archive or decoding a member.
enum ArcStatus {
  ARC_OK = 0,
  ARC_NOT_ARCHIVE,   // the file does not begin like an ARC archive
  ARC_TRUNCATED,     // a header or a member's data runs past the end of the file
  ARC_BAD_HEADER,    // a member header is not where the previous member ends
  ARC_BAD_METHOD,    // a method this codec does not read
  ARC_BAD_DATA,      // the member's data does not decode
  ARC_BAD_LENGTH,    // the data decodes to fewer bytes than the header says
  ARC_BAD_CRC,       // the decoded bytes fail the CRC
  ARC_TOO_LARGE,     // more than kArcMemberMax bytes
  ARC_READ_FAILED,   // the archive could not be read
  ARC_WRITE_FAILED,  // the decoded bytes could not be written
};

}  // namespace tools
