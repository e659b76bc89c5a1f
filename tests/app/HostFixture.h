// A standalone host on the fake device layer with a settings file in a private folder, and the helpers its
// tests share: reading and writing files, waiting for the watcher, and reading the call log.
#pragma once

#include "../support/ScratchFolder.h"
#include "FakeDevices.h"
#include "IPlugAPPHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace vqtest
{

inline std::string ReadAll(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteAll(const std::filesystem::path& path, const std::string& text)
{
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A host named "Product" on the fake devices and a fake plug-in, its message boxes collected in `messages`;
// not started yet.
inline std::unique_ptr<iplug::IPlugAPPHost>
MakeFakeHost(FakeDeviceLayer& devices, CallLog& log, CallLog& audioLog, const std::filesystem::path& settings,
             std::vector<std::string>& messages, std::chrono::milliseconds endingWait,
             std::chrono::milliseconds watchInterval)
{
  iplug::AppHostOptions options;
  options.productName = "Product";
  options.settingsPath = settings;
  options.endingWait = endingWait;
  options.watchInterval = watchInterval;
  options.showMessage = [&messages](const std::string& title, const std::string& text)
  { messages.push_back(title + ": " + text); };
  return std::make_unique<iplug::IPlugAPPHost>(devices, options,
                                               [&log, &audioLog](iplug::IPlugAPPHost&)
                                               { return std::make_unique<FakePlugin>(log, audioLog); });
}

// A host on the fake devices, with a settings file in a private folder.
struct HostFixture : testing::Test
{
  CallLog log;
  CallLog audioLog;
  FakeDeviceLayer devices{log};
  ScratchFolder scratch{"vq-host"};
  std::filesystem::path dir = scratch.Path();
  std::filesystem::path settings = dir / "Product" / "settings.ini";
  std::vector<std::string> messages;
  std::unique_ptr<iplug::IPlugAPPHost> host;

  HostFixture()
  {
    FakeDriverSetup jack;
    jack.devices = {Device(0, "system", true, {48000})};
    devices.drivers["jack"] = jack;
    FakeDriverSetup pulse;
    pulse.devices = {Device(0, "PulseAudio", true, {44100, 48000})};
    devices.drivers["pulse"] = pulse;
  }
  ~HostFixture() override { host.reset(); }

  iplug::IPlugAPPHost& Start(std::chrono::milliseconds endingWait = std::chrono::milliseconds(1000),
                             std::chrono::milliseconds watchInterval = std::chrono::milliseconds(500))
  {
    host = MakeFakeHost(devices, log, audioLog, settings, messages, endingWait, watchInterval);
    EXPECT_TRUE(host->Init());
    return *host;
  }
};

inline std::vector<std::string> CallsFrom(CallLog& log, size_t first, const std::string& skipPrefix)
{
  std::vector<std::string> calls;
  const auto all = log.Calls();
  for (size_t i = first; i < all.size(); ++i)
    if (all[i].rfind(skipPrefix, 0) != 0) calls.push_back(all[i]);
  return calls;
}

inline std::string Join(const std::vector<std::string>& lines)
{
  std::string text;
  for (const auto& line : lines)
    text += line + "\n";
  return text;
}

inline size_t CountLines(const std::string& text, const std::string& needle)
{
  size_t count = 0;
  for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1))
    ++count;
  return count;
}

inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done())
  {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Once the stream plays and the watcher has settled (the device calls stopped for a while, so the port that
// was made last stays, and its making is seen through the log's lock), a note sent from the last MIDI input
// made reaches the plug-in.
inline bool NoteArrivesThroughLastInput(FakeDeviceLayer& devices, CallLog& log, CallLog& audioLog)
{
  size_t calls = log.Calls().size();
  auto quietSince = std::chrono::steady_clock::now();
  const bool settled = WaitUntil(
      [&]
      {
        const size_t now = log.Calls().size();
        if (now != calls) quietSince = std::chrono::steady_clock::now();
        calls = now;
        return std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(100);
      },
      std::chrono::seconds(5));
  if (!settled) return false;
  if (!WaitUntil([&] { return devices.lastHistory->Buffers().size() >= 2; }, std::chrono::seconds(5)))
    return false;
  audioLog.Clear();
  devices.lastMidiIn->Send({0x90, 60, 100});
  return WaitUntil(
      [&]
      {
        const auto heard = audioLog.Calls();
        return std::find(heard.begin(), heard.end(), "midi 90 60 100") != heard.end();
      },
      std::chrono::seconds(5));
}

} // namespace vqtest
