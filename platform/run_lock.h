// The run lock: one run at a time over a host directory and over a mail area.
//
// An advisory lock (flock) on a file in the host directory, or on the mail area's folder itself,
// held from early start-up to the end of the run. The system drops it when the process ends,
// however it ends, so a crash or a kill never leaves a stale lock behind, and the lock file itself
// stays (removing it would let two runs lock two different files of the same name); a folder lock
// leaves nothing in the folder. The descriptor is deliberately inherited by the archivers the run
// starts: an archiver still writing after its run was killed keeps the next run out until it is
// done. A run that finds the lock held waits a short while, since such an archiver ends within
// moments, and can then say which processes hold it.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum class RunLockResult {
  TAKEN,        // this run holds the lock now
  HELD,         // another process holds it
  NO_FOLDER,    // the folder of the lock file (or the folder to lock) does not exist
  UNAVAILABLE,  // the lock file cannot be opened or locked (no rights, not a plain file)
};

// A process that holds a lock: its id and its program's name, as the system shows them.
struct LockHolder {
  int pid = 0;
  std::string program;
};

class RunLock {
 public:
  RunLock() = default;
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // Takes the lock on the file `dosPath` (created empty when missing). When another process holds
  // it, tries again for up to `waitMilliseconds` before answering HELD.
  RunLockResult take(const std::string& dosPath, int waitMilliseconds = 0);
  // The same on the folder `dosPath` itself; nothing is created in it.
  RunLockResult takeFolder(const std::string& dosPath, int waitMilliseconds = 0);
  void release();
  bool held() const { return fd_ >= 0; }

  // Why the last take did not answer TAKEN: errno for NO_FOLDER and UNAVAILABLE, EWOULDBLOCK for HELD.
  int error() const { return error_; }
  // For HELD: the processes that held the lock then (every process that shares the locked open
  // file, such as a program the run holding it started). Empty when the system shows none, as
  // for a process of another user or of another machine.
  const std::vector<LockHolder>& holders() const { return holders_; }

 private:
  RunLockResult lock(int fd, int waitMilliseconds);
  RunLockResult fail(RunLockResult result, int error);

  int fd_ = -1;
  int error_ = 0;
  std::vector<LockHolder> holders_;
};

}  // namespace platform
