// The signals that end the standalone program: each one a clean stop with status 0. Every case runs in a
// child process, since a signal the program does not answer kills the process that receives it.
#include "AppMain.h"
#include "FakeDevices.h"
#include "SignalWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

// Runs `body` in a child process that exits with the status it returns.
template <typename Body> pid_t InChild(Body body)
{
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  return child;
}

// How the child ended: its exit status, or 128 + the signal that ended it (the shell's convention), or -1
// when it had not ended after 10 s.
int Reap(pid_t child)
{
  int status = 0;
  for (int i = 0; i < 1000; ++i)
  {
    if (::waitpid(child, &status, WNOHANG) == child)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return -1;
}

} // namespace

TEST(AppSignals, HangUpInterruptAndTerminateEachAskForTheCleanStop)
{
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
  {
    SCOPED_TRACE(strsignal(sig));
    const pid_t child = InChild(
        [sig]
        {
          iplug::SignalWatch watch;
          ::raise(sig);
          return watch.Wait(1000) == (sig == SIGINT ? SIGINT : SIGTERM) ? 0 : 1;
        });
    EXPECT_EQ(Reap(child), 0) << "the signal must reach the main loop as a stop, not end the process";
  }
}

TEST(AppSignals, AnIgnoredHangUpStaysIgnoredForAStartWithNohup)
{
  const pid_t child = InChild(
      []
      {
        std::signal(SIGHUP, SIG_IGN);
        int result = 0;
        {
          iplug::SignalWatch watch;
          ::raise(SIGHUP);
          if (watch.Wait(100) != 0) result = 1;
        }
        struct sigaction after = {};
        ::sigaction(SIGHUP, nullptr, &after);
        if (after.sa_handler != SIG_IGN) result = 2;
        return result;
      });
  EXPECT_EQ(Reap(child), 0) << "1: SIGHUP was delivered; 2: it is no longer ignored after the watch";
}

TEST(AppSignals, TheProgramEndsOnHangUpWithStatusZeroAndNoLockLeft)
{
  const auto dir = std::filesystem::temp_directory_path() / ("vq-hangup-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto lock = dir / "Product.lock";
  const pid_t child = InChild(
      [&]
      {
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        vqtest::CallLog log, audioLog;
        vqtest::FakeDeviceLayer devices(log);
        vqtest::FakeDriverSetup jack;
        jack.devices = {vqtest::Device(0, "system", true)};
        devices.drivers["jack"] = jack;
        iplug::AppDescription app;
        app.productName = "Product";
        app.version = "1.2.3";
        app.createPlugin = [&](iplug::IPlugAPPHost&)
        { return std::make_unique<vqtest::FakePlugin>(log, audioLog); };
        std::string arg0 = "app";
        char* argv[] = {arg0.data(), nullptr};
        return iplug::RunStandaloneApp(1, argv, app, &devices);
      });
  for (int i = 0; i < 500 && !std::filesystem::exists(lock); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!std::filesystem::exists(lock))
  {
    ::kill(child, SIGKILL);
    Reap(child);
    FAIL() << "the program did not start";
  }
  ::kill(child, SIGHUP);
  EXPECT_EQ(Reap(child), 0) << "129 is SIGHUP's own end, without the clean stop";
  EXPECT_FALSE(std::filesystem::exists(lock));
  std::filesystem::remove_all(dir);
}
