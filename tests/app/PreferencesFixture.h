// A standalone host on fake devices with its preferences model, a settings file in a private folder, and
// helpers to read the lists and the file back.
#pragma once

#include "../support/ScratchFolder.h"
#include "AppPreferences.h"
#include "HostFixture.h"
#include "IPlugAPPHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace vqtest
{

inline std::vector<std::string> Labels(const iplug::AppPreferences& prefs, iplug::PreferenceField field)
{
  std::vector<std::string> labels;
  for (const auto& choice : prefs.Choices(field))
    labels.push_back(choice.label);
  return labels;
}

inline int IndexOf(const iplug::AppPreferences& prefs, iplug::PreferenceField field, const std::string& label)
{
  const auto labels = Labels(prefs, field);
  const auto it = std::find(labels.begin(), labels.end(), label);
  return it == labels.end() ? -1 : static_cast<int>(it - labels.begin());
}

struct PreferencesFixture : testing::Test
{
  CallLog log;
  CallLog audioLog;
  FakeDeviceLayer devices{log};
  ScratchFolder scratch{"vq-prefs"};
  std::filesystem::path dir = scratch.Path();
  std::filesystem::path settings = dir / "settings.ini";
  std::vector<std::string> messages;
  std::unique_ptr<iplug::IPlugAPPHost> host;
  std::unique_ptr<iplug::AppPreferences> prefs;
  std::chrono::milliseconds watchInterval{500};

  PreferencesFixture()
  {
    FakeDriverSetup jack;
    jack.devices = {Device(0, "system", true, {48000})};
    jack.threaded = true;
    devices.drivers["jack"] = jack;
    FakeDriverSetup pulse;
    pulse.devices = {Device(0, "PulseAudio", true, {44100, 48000}), Device(1, "Speakers", false, {44100})};
    pulse.threaded = true;
    devices.drivers["pulse"] = pulse;
    devices.midiSources = {"keys", "Product:out", "pads"};
    devices.midiDestinations = {"synth"};
  }
  ~PreferencesFixture() override
  {
    prefs.reset();
    host.reset();
  }

  void Start(const std::string& settingsText)
  {
    std::ofstream(settings, std::ios::binary) << settingsText;
    host = MakeFakeHost(devices, log, audioLog, settings, messages, std::chrono::milliseconds(200),
                        watchInterval);
    ASSERT_TRUE(host->Init());
    prefs = std::make_unique<iplug::AppPreferences>(*host, "Product");
    log.Clear();
  }

  // Lets a hung call go on once `finished` is set, or after 3 s at the latest, so that whatever waits for it
  // ends either way.
  static std::thread ReleaseLater(HangSwitch& hang, std::atomic<bool>& finished)
  {
    return std::thread(
        [&hang, &finished]
        {
          WaitUntil([&] { return finished.load(); }, std::chrono::seconds(3));
          hang.Release();
        });
  }

  std::string FileText() const
  {
    std::ifstream in(settings, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // What a start-up would read from the file now.
  iplug::AppSettings FileValues() const
  {
    iplug::SettingsFile file;
    file.Parse(FileText());
    return file.Values();
  }
};

} // namespace vqtest
