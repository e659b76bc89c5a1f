// Keeps the standalone program to one running copy per user: an exclusive lock on a file in the run-time
// folder, which the kernel drops when the holder dies, so a crashed copy never blocks the next start.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace iplug
{

class SingleInstance
{
public:
  enum class Result
  {
    kAcquired,     // we are the only copy
    kOtherRunning, // another copy holds the lock; OtherPid() tells which, when it could be read
    kUnavailable   // no lock could be made (no folder, not writable): run unchecked
  };

  SingleInstance() = default;
  ~SingleInstance() { Release(); }
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the lock `<folder>/<fileName>` without waiting and records our PID in it. [ui-thread]
  Result Acquire(const std::filesystem::path& folder, const std::string& fileName, std::string& error);
  // The holder's PID as recorded in the lock file, or 0. [ui-thread]
  pid_t OtherPid() const { return mOtherPid; }
  // Removes the lock file and drops the lock. [ui-thread]
  void Release();
  bool Held() const { return mFd >= 0; }

private:
  int mFd = -1;
  pid_t mOtherPid = 0;
  std::filesystem::path mPath;
};

} // namespace iplug
