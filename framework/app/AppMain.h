// The standalone program's whole run: command-line options, the single-instance rule, the host object,
// the wait for SIGINT, SIGTERM or SIGHUP, and the shut-down in a fixed order.
#pragma once

#include "IPlugAPPHost.h"
#include "SignalWatch.h"

#include <functional>
#include <string>
#include <vector>

namespace iplug
{

struct AppMessage
{
  std::string title;
  std::string text;
};

// What the start-up leaves for the main loop.
struct AppStartup
{
  bool showPreferences = false;     // --preferences: open the preferences window at once
  std::vector<AppMessage> messages; // message boxes the start-up raised (already on standard error)
};

struct AppDescription
{
  std::string productName; // program, client and port name; names the settings folder and the lock file
  std::string version;
  std::string summary; // one line for --help
  AppPluginFactory createPlugin;
  // The program's main loop, run once the host is up; it returns when the program should end. It must end on
  // SIGINT, SIGTERM and SIGHUP, answer SIGUSR1 (a second start) by showing the window and SIGUSR2 (a second
  // start with --preferences) by showing the preferences; `signals.Fd()` lets it wait for them beside its own
  // events. It shows the start-up's message boxes, then the preferences when asked. Empty: wait for the
  // signals only, as a program without a window.
  std::function<void(IPlugAPPHost& host, SignalWatch& signals, const AppStartup& startup)> runMainLoop;
};

// Runs the program and returns its exit status. `devices` replaces RtAudio and RtMidi (tests). [ui-thread]
int RunStandaloneApp(int argc, char** argv, const AppDescription& app, DeviceLayer* devices = nullptr);

} // namespace iplug
