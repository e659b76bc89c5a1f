// The single-instance lock and the program's command line.
#include "../support/ScratchFolder.h"
#include "AppMain.h"
#include "FakeDevices.h"
#include "SingleInstance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using iplug::SingleInstance;

namespace
{

// Runs the program against a fake layer with one JACK device, "system", and one MIDI source,
// "keyboard", capturing standard output and standard error and returning the exit status.
int RunApp(std::vector<std::string> args, std::string& out, std::string& err)
{
  vqtest::CallLog log;
  vqtest::FakeDeviceLayer devices(log);
  vqtest::FakeDriverSetup jack;
  jack.devices = {vqtest::Device(0, "system", true)};
  devices.drivers["jack"] = jack;
  devices.midiSources = {"keyboard"};
  iplug::AppDescription app;
  app.productName = "Product";
  app.version = "1.2.3";
  app.summary = "A test product.";
  // The pointers point into args, which is taken by value and lives until the call returns; argc
  // is passed explicitly, so there is no closing null.
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = iplug::RunStandaloneApp(static_cast<int>(argv.size()), argv.data(), app, &devices);
  out = testing::internal::GetCapturedStdout();
  err = testing::internal::GetCapturedStderr();
  return status;
}

} // namespace

// Both holders are in the same process, so the second one sees the test's own pid as the other
// instance.
TEST(AppSingleInstance, SecondHolderSeesTheFirstAndReleaseFreesTheName)
{
  const vqtest::ScratchFolder scratch("vq-lock");
  const auto& dir = scratch.Path();
  std::string error;
  SingleInstance first;
  ASSERT_EQ(first.Acquire(dir, "App.lock", error), SingleInstance::Result::kAcquired) << error;
  SingleInstance second;
  EXPECT_EQ(second.Acquire(dir, "App.lock", error), SingleInstance::Result::kOtherRunning);
  EXPECT_EQ(second.OtherPid(), ::getpid());
  first.Release();
  // Release removes the lock file, and only then can the second holder acquire it.
  EXPECT_FALSE(std::filesystem::exists(dir / "App.lock"));
  EXPECT_EQ(second.Acquire(dir, "App.lock", error), SingleInstance::Result::kAcquired);
  second.Release();
}

TEST(AppSingleInstance, ACrashedHolderDoesNotBlockTheNextStart)
{
  const vqtest::ScratchFolder scratch("vq-lock");
  const auto& dir = scratch.Path();
  // The child takes the lock and ends without releasing it, standing in for a crash.
  const pid_t child = ::fork();
  if (child == 0)
  {
    std::string error;
    // Allocated and never deleted, so no destructor releases the lock.
    auto* held = new SingleInstance; // never released: the process dies holding it
    // _exit ends the child without running exit handlers or flushing stdio buffers inherited from
    // the test process.
    _exit(held->Acquire(dir, "App.lock", error) == SingleInstance::Result::kAcquired ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(std::filesystem::exists(dir / "App.lock")) << "the crashed holder left its file";
  std::string error;
  SingleInstance next;
  // The file is still there, yet a new holder gets the lock.
  EXPECT_EQ(next.Acquire(dir, "App.lock", error), SingleInstance::Result::kAcquired) << error;
  next.Release();
}

TEST(AppSingleInstance, AnUnusableFolderIsReportedNotFatal)
{
  std::string error;
  SingleInstance lock;
  EXPECT_EQ(lock.Acquire("/nonexistent/vq/folder", "App.lock", error), SingleInstance::Result::kUnavailable);
  // The error text names the full lock path; the failure is reported, and the lock is not held
  // afterwards.
  EXPECT_NE(error.find("/nonexistent/vq/folder/App.lock"), std::string::npos) << error;
  EXPECT_FALSE(lock.Held());
}

TEST(AppCommandLine, AnswersHelpVersionAndListingWithoutStartingAnything)
{
  struct Case
  {
    std::vector<std::string> args;
    int status;
    std::string inOut; // text expected on standard output
    std::string inErr; // text expected on standard error
  };
  // Informational options exit with 0; an unknown option or an extra argument exits with 2. An
  // empty expected text always matches, because find("") returns 0.
  const Case cases[] = {
      {{"app", "--version"}, 0, "Product 1.2.3\n", ""},
      {{"app", "-V"}, 0, "Product 1.2.3\n", ""},
      {{"app", "--help"}, 0, "--list-devices", ""},
      {{"app", "-h"}, 0, "A test product.", ""},
      {{"app", "--list-devices"},
       0,
       "  jack:\n    system (2 outputs, default)\nMIDI sources:\n  keyboard\n",
       ""},
      {{"app", "--bogus"}, 2, "", "unknown option '--bogus'"},
      {{"app", "extra"}, 2, "", "Usage:"},
  };
  for (const Case& c : cases)
  {
    std::string out, err;
    const int status = RunApp(c.args, out, err);
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(status, c.status);
    EXPECT_NE(out.find(c.inOut), std::string::npos) << out;
    EXPECT_NE(err.find(c.inErr), std::string::npos) << err;
  }
}

TEST(AppRun, EndsOnSigtermWithTheLockReleasedOnlyAfterThePlugInIsGone)
{
  const vqtest::ScratchFolder scratch("vq-run");
  const auto& dir = scratch.Path();
  vqtest::CallLog log, audioLog;
  vqtest::FakeDeviceLayer devices(log);
  vqtest::FakeDriverSetup jack;
  jack.devices = {vqtest::Device(0, "system", true)};
  jack.threaded = true;
  devices.drivers["jack"] = jack;
  const auto lock = dir / "Product.lock";
  std::atomic<bool> lockHeldAtDelete{false};
  iplug::AppDescription app;
  app.productName = "Product";
  app.version = "1.2.3";
  app.createPlugin = [&](iplug::IPlugAPPHost&)
  {
    auto plugin = std::make_unique<vqtest::FakePlugin>(log, audioLog);
    // Records whether the lock file still exists at the moment the plug-in is deleted.
    plugin->onDelete = [&] { lockHeldAtDelete = std::filesystem::exists(lock); };
    return plugin;
  };
  // The environment is saved so it can be restored at the end; the lock is expected at
  // dir/Product.lock, under the runtime folder set here.
  const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
  const char* savedData = std::getenv("XDG_DATA_HOME");
  const std::string oldRuntime = savedRuntime ? savedRuntime : "", oldData = savedData ? savedData : "";
  ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);

  // Stays -1 until RunStandaloneApp returns.
  std::atomic<int> status{-1};
  std::thread program(
      [&]
      {
        std::string arg0 = "app";
        char* argv[] = {arg0.data(), nullptr};
        status = iplug::RunStandaloneApp(1, argv, app, &devices);
      });
  auto started = [&]
  {
    for (const auto& call : log.Calls())
      if (call == "audio:start") return true;
    return false;
  };
  // Polls every 10 ms for up to 500 rounds, about 5 s, until the stream has started and the lock
  // file exists.
  for (int i = 0; i < 500 && !(started() && std::filesystem::exists(lock)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(started() && std::filesystem::exists(lock));

  ::kill(::getpid(), SIGUSR1); // a second start's request: the program keeps running
  // After 50 ms the status is still -1, so SIGUSR1 did not end the program.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(status.load(), -1);
  ::kill(::getpid(), SIGTERM);
  program.join();

  // SIGTERM ends the program with status 0, after the plug-in is deleted and then the lock file is
  // removed.
  EXPECT_EQ(status.load(), 0);
  EXPECT_TRUE(lockHeldAtDelete) << "the lock must outlive the audio and the plug-in";
  EXPECT_FALSE(std::filesystem::exists(lock));
  EXPECT_EQ(log.Calls().back(), "plugin:delete");
  // Each variable is restored if it was set before and unset if it was not.
  savedRuntime ? ::setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
  savedData ? ::setenv("XDG_DATA_HOME", oldData.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
}
