// The listings pkunzip prints with -v (technical) and -vb (brief).
//
//   Searching ZIP: B0001201.010 - the comment text
//
//    Length  Method   Size  Ratio   Date    Time    CRC-32  Attr  Name
//    ------  ------   ----- -----   ----    ----   -------- ----  ----
//       812  DeflatN    401  51%  12-20-26  14:03  5f3a09c1 --w-  M0001201.010
//    ------          ------  ---                                  -------
//       812             401  51%                                        1
//
// The brief form leaves out the CRC and attribute columns. Every member line ends with the member
// name; the mail program reads the name from the last 12 characters. Every column keeps at least
// one blank before it whatever the width of its value, so the fields can be taken by blanks.
#pragma once

#include <zip.h>

#include <cstdio>
#include <string>
#include <vector>

// Prints the listing of the open archive `archive`, whose file is named `fileName`, with the
// members matching `patterns` (all members when there are none).
void printZipListing(FILE* out, zip_t* archive, const std::string& fileName,
                     const std::vector<std::string>& patterns, bool brief);

// The comment as the archive keeps it for its bags: the stored comment up to its first NUL.
std::string keptComment(const std::string& stored);

// The "Searching ZIP:" line for an archive name and its stored comment: the kept comment, every
// line of it on the one line, control characters (line ends among them) shown as "?".
std::string searchingLine(const std::string& fileName, const std::string& comment);

// What pkunzip prints in place of the heading for a file that is not a ZIP archive.
void printNotAZip(FILE* out, const std::string& fileName);

// The stored archive comment, byte for byte.
std::string archiveComment(zip_t* archive);
