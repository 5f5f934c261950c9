// The run lock: one run at a time over a host directory.
//
// An advisory lock (flock) on a file in the host directory, held from early start-up to the end of
// the run. The system drops it when the process ends, however it ends, so a crash or a kill never
// leaves a stale lock behind, and the file itself stays (removing it would let two runs lock two
// different files of the same name). The descriptor is deliberately inherited by the archivers
// the run starts: an archiver still writing after its run was killed keeps the next run out until
// it is done.
#pragma once

#include <string>

namespace platform {

enum class RunLockResult {
  TAKEN,        // this run holds the lock now
  HELD,         // another process holds it
  NO_FOLDER,    // the folder of the lock file does not exist
  UNAVAILABLE,  // the lock file cannot be opened or locked (no rights, not a plain file)
};

class RunLock {
 public:
  RunLock() = default;
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // Takes the lock on the file `dosPath` (created empty when missing), without waiting.
  RunLockResult take(const std::string& dosPath);
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
