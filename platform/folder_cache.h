// What the drive knows of the names in the host folders it has looked into.
//
// Matching a DOS name against a host folder without regard to case means reading the folder, and
// the program names the same folders over and over (every message of a bag, and the work copy
// beside it, which does not exist until it is made). So the first lookup in a folder reads it
// whole into a listing (upper-case name -> host spellings), later lookups use the listing, and the
// drive's own services (create, delete, rename, make and remove directory) keep it up to date.
// What a child program changes is taken in from the kernel's reports when it ends. Whatever else
// changes a folder must say so (a test writing host files).
#pragma once

#include <string>
#include <vector>

namespace platform {

enum class FolderLookup {
  FOUND,         // `spelled` is the host name: the exact spelling if it exists, else the smallest
  ABSENT,        // the folder holds no such name; `spelled` is the name as given
  NO_FOLDER,     // the folder does not exist
  NOT_A_FOLDER,  // the path names a file, not a folder
  UNREADABLE,    // the folder exists but cannot be read; `spelled` is the name as given
};

// Looks `name` up in the host folder `hostFolder` (read on first use).
FolderLookup lookUpName(const std::string& hostFolder, const std::string& name,
                        std::string* spelled);

// The drive made `hostFile` (a folder path, "/", and a name exactly as it stands on the host).
void rememberName(const std::string& hostFile);
// The drive removed `hostFile`, or moved it away.
void forgetName(const std::string& hostFile);
// The folder `hostFolder` was removed or moved away: its listing and those below it describe
// nothing any more.
void forgetFolder(const std::string& hostFolder);
// A fresh reading of `hostFolder` (every name in it), as a directory search makes.
void takeListing(const std::string& hostFolder, const std::vector<std::string>& names);
// Every listing is dropped: the host folders may have changed behind the drive's back.
void forgetAllListings();
// A child program has ended: the listings take in what it made, removed and moved.
void catchUpWithChanges();

}  // namespace platform
