#include "AppMain.h"
#include "LibraryMessages.h"

#include "DataFolder.h"
#include "SingleInstance.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string_view>
#include <thread>

namespace iplug
{

namespace
{

void PrintUsage(std::ostream& out, const AppDescription& app, const char* argv0)
{
  out << "Usage: " << argv0 << " [OPTION]\n"
      << app.summary << "\n\n"
      << "  -p, --preferences   open the Preferences window (in the running copy, if there is one)\n"
      << "  -l, --list-devices  list the audio drivers and devices and the MIDI ports, then exit\n"
      << "  -h, --help          show this help and exit\n"
      << "  -V, --version       show the version and exit\n\n"
      << "Audio and MIDI devices are chosen in the settings file";
  if (auto path = SettingsPath(app.productName)) out << " " << path->string();
  out << "\n([audio] driver = jack, pulse or alsa; device; samplerate; buffersize. [midi] in; out),\n"
      << "or in the Preferences window: right-click the main window's background or press Ctrl+comma.\n"
      << "A choice there applies at once and is saved to the settings file.\n"
      << "The MIDI input port \"" << app.productName << "\" accepts connections from any source.\n"
      << "SIGINT, SIGTERM or SIGHUP ends the program.\n";
}

void ListDevices(DeviceLayer& devices, const AppDescription& app)
{
  std::cout << "Audio drivers and output devices:\n";
  for (const std::string& name : devices.Drivers())
  {
    std::string error;
    auto driver = devices.OpenDriver(name, app.productName, error);
    const auto list = driver ? driver->OutputDevices() : std::vector<AudioDeviceInfo>{};
    std::cout << "  " << name << (list.empty() ? ": no devices" : ":") << "\n";
    for (const AudioDeviceInfo& d : list)
    {
      std::cout << "    " << d.name << " (" << d.outputChannels << " outputs"
                << (d.isDefaultOutput ? ", default" : "");
      if (!d.sampleRates.empty())
      {
        std::cout << ", rates";
        for (unsigned rate : d.sampleRates)
          std::cout << " " << rate;
      }
      std::cout << ")\n";
    }
  }
  std::string error;
  std::cout << "MIDI sources:\n";
  if (auto in = devices.CreateMidiInput(app.productName + " list", error))
    for (const std::string& name : in->Sources())
      std::cout << "  " << name << "\n";
  std::cout << "MIDI destinations:\n";
  if (auto out = devices.CreateMidiOutput(app.productName + " list", error))
    for (const std::string& name : out->Destinations())
      std::cout << "  " << name << "\n";
}

// The longest the end of audio and MIDI may take, its faded last buffer (at most a second) included; well
// within the 3 s a quit may take, so that a busy machine still ends a program whose server hangs in time.
constexpr std::chrono::milliseconds kEndingLimit{2000};

// Ends `host` on a thread of its own; false when that has not finished within `limit`, the thread then left
// running.
bool EndWithin(std::unique_ptr<IPlugAPPHost> host, std::chrono::milliseconds limit)
{
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread ender(
      [done, doomed = std::move(host)]() mutable
      {
        doomed.reset();
        done->store(true, std::memory_order_release);
      });
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done->load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!done->load(std::memory_order_acquire))
  {
    ender.detach();
    return false;
  }
  ender.join();
  return true;
}

} // namespace

int RunStandaloneApp(int argc, char** argv, const AppDescription& app, DeviceLayer* devices)
{
  const char* argv0 = argc > 0 ? argv[0] : app.productName.c_str();
  bool list = false;
  AppStartup startup;
  for (int i = 1; i < argc; ++i)
  {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help")
    {
      PrintUsage(std::cout, app, argv0);
      return 0;
    }
    if (arg == "-V" || arg == "--version")
    {
      std::cout << app.productName << " " << app.version << "\n";
      return 0;
    }
    if (arg == "-p" || arg == "--preferences")
    {
      startup.showPreferences = true;
      continue;
    }
    if (arg == "-l" || arg == "--list-devices")
    {
      list = true;
      continue;
    }
    AppMessages() << argv0 << ": unknown option '" << arg << "'\n";
    PrintUsage(AppMessages(), app, argv0);
    return 2;
  }

  std::unique_ptr<DeviceLayer> ownDevices;
  if (devices == nullptr)
  {
    ownDevices = MakeRtDeviceLayer(app.productName);
    devices = ownDevices.get();
  }
  if (list)
  {
    ListDevices(*devices, app);
    return 0;
  }

  // Installed before the lock is taken: a second start signals as soon as it sees the lock.
  SignalWatch signals;
  SingleInstance instance;
  if (auto folder = RuntimeFolder())
  {
    std::string error;
    std::error_code ec; // the data-folder fallback may not exist yet; Acquire reports what still fails
    std::filesystem::create_directories(*folder, ec);
    switch (instance.Acquire(*folder, app.productName + ".lock", error))
    {
    case SingleInstance::Result::kAcquired:
      break;
    case SingleInstance::Result::kOtherRunning:
      if (instance.OtherPid() > 0) ::kill(instance.OtherPid(), startup.showPreferences ? SIGUSR2 : SIGUSR1);
      AppMessages() << app.productName << " is already running";
      if (instance.OtherPid() > 0) AppMessages() << " (process " << instance.OtherPid() << ")";
      AppMessages() << std::endl;
      return 0;
    case SingleInstance::Result::kUnavailable:
      AppMessages() << app.productName << ": " << error << "; not checking for another running copy"
                    << std::endl;
      break;
    }
  }

  AppHostOptions options;
  options.productName = app.productName;
  options.settingsPath = SettingsPath(app.productName);
  options.showMessage = [&startup](const std::string& title, const std::string& text)
  {
    AppMessages() << title << ": " << text << std::endl;
    startup.messages.push_back({title, text});
  };
  auto host = std::make_unique<IPlugAPPHost>(*devices, options, app.createPlugin);
  if (!host->Init()) return 1;
  if (host->AudioRunning())
    AppMessages() << app.productName << ": playing through " << host->DriverName() << " \""
                  << host->DeviceName() << "\" at " << host->SampleRate() << " Hz, " << host->BufferFrames()
                  << " frames" << std::endl;
  else
    AppMessages() << app.productName << ": running without audio" << std::endl;

  if (app.runMainLoop)
    app.runMainLoop(*host, signals, startup);
  else
    for (;;)
    {
      const int sig = signals.Wait(-1);
      if (sig == SIGINT || sig == SIGTERM) break;
      if (sig == SIGUSR1 || sig == SIGUSR2)
        AppMessages() << app.productName << ": another start asked for the window; this build has none"
                      << std::endl;
    }

  // Audio and MIDI end and the plug-in is deleted before the lock goes, so a new start never overlaps a
  // copy still holding the sound device.
  if (!EndWithin(std::move(host), kEndingLimit))
  {
    // A server that stopped answering (a JACK server hung or paused) holds every call into it until it
    // runs again. The settings are saved as they change; the lock goes, and the call is left behind.
    AppMessages() << app.productName << ": the audio server does not answer; leaving it behind" << std::endl;
    instance.Release();
    std::cout.flush();
    std::_Exit(0);
  }
  instance.Release();
  return 0;
}

} // namespace iplug
