// The standalone program's whole run: command-line options, the single-instance rule, the host object,
// the wait for SIGINT or SIGTERM, and the shut-down in a fixed order.
#pragma once

#include "IPlugAPPHost.h"

#include <string>

namespace iplug
{

struct AppDescription
{
  std::string productName; // program, client and port name; names the settings folder and the lock file
  std::string version;
  std::string summary; // one line for --help
  AppPluginFactory createPlugin;
};

// Runs the program and returns its exit status. `devices` replaces RtAudio and RtMidi (tests). [ui-thread]
int RunStandaloneApp(int argc, char** argv, const AppDescription& app, DeviceLayer* devices = nullptr);

} // namespace iplug
