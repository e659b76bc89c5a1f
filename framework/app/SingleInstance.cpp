#include "SingleInstance.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace iplug
{

namespace
{

pid_t ReadPid(int fd)
{
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof(text) - 1, 0);
  if (n <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return pid > 0 && pid < (1L << 30) ? static_cast<pid_t>(pid) : 0;
}

} // namespace

SingleInstance::Result SingleInstance::Acquire(const std::filesystem::path& folder,
                                               const std::string& fileName, std::string& error)
{
  Release();
  mOtherPid = 0;
  const std::filesystem::path path = folder / fileName;
  // The holder removes the file when it ends; a copy that locked the old file in that moment must not
  // believe it holds the lock, so the lock only counts when the path still names the locked file.
  for (int attempt = 0; attempt < 20; ++attempt)
  {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
    {
      error = "cannot open " + path.string() + ": " + std::strerror(errno);
      return Result::kUnavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
      const int err = errno;
      if (err == EWOULDBLOCK)
      {
        // The holder writes its PID right after locking: give it a moment.
        for (int i = 0; i < 20 && (mOtherPid = ReadPid(fd)) == 0; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::close(fd);
        return Result::kOtherRunning;
      }
      ::close(fd);
      error = "cannot lock " + path.string() + ": " + std::strerror(err);
      return Result::kUnavailable;
    }
    struct stat locked = {}, named = {};
    if (::fstat(fd, &locked) != 0 || ::stat(path.c_str(), &named) != 0 || locked.st_ino != named.st_ino ||
        locked.st_dev != named.st_dev)
    {
      ::close(fd);
      continue;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
    {
      // The lock still holds; only the hand-over to a second start loses its target.
      error = "cannot write " + path.string();
    }
    mFd = fd;
    mPath = path;
    return Result::kAcquired;
  }
  error = "the lock file " + path.string() + " keeps changing";
  return Result::kUnavailable;
}

void SingleInstance::Release()
{
  if (mFd < 0) return;
  // Unlink while still locked, so nobody can lock this file and think it still guards the program.
  ::unlink(mPath.c_str());
  ::close(mFd);
  mFd = -1;
}

} // namespace iplug
