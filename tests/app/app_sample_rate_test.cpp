// The rate the stream opens at: the device's own where the settings name none, so that nothing resamples
// between the program and the device; what the preferences show of it; and what the file keeps.
#include "PreferencesFixture.h"

#include <gmock/gmock.h>

using iplug::PreferenceField;
using vqtest::Device;
using vqtest::FakeDriverSetup;
using vqtest::Labels;
using vqtest::PreferencesFixture;

namespace
{

// Takes the device info by value and returns it with its preferred rate set, so one base device
// can serve several cases unchanged.
iplug::AudioDeviceInfo Preferring(iplug::AudioDeviceInfo device, unsigned rate)
{
  device.preferredSampleRate = rate;
  return device;
}

} // namespace

TEST_F(PreferencesFixture, TheStreamOpensAtTheDevicesOwnRateUnlessTheSettingsNameOne)
{
  // A sink that runs at 48000 Hz and takes any of the usual rates, as PulseAudio and ALSA plug-ins list one.
  const auto sink = Preferring(Device(0, "sink", true, {44100, 48000, 96000}), 48000);
  struct Case
  {
    const char* what;
    std::string settingsText; // empty: no file
    iplug::AudioDeviceInfo device;
    unsigned opensAt;
    std::string samplerateLine; // in the file afterwards
  };
  // In "a named rate the device lacks", 22050 is not among 44100, 48000 and 96000, so the stream
  // falls back to the device's 48000 while the file still keeps samplerate=22050; with no list at
  // all, a named 32000 opens as named.
  const Case cases[] = {
      {"no file", "", sink, 48000, "samplerate="},
      {"a file naming no rate", "[audio]\ndriver=pulse\n", sink, 48000, ""},
      {"an empty rate", "[audio]\ndriver=pulse\nsamplerate=\n", sink, 48000, "samplerate="},
      {"a garbled rate", "[audio]\ndriver=pulse\nsamplerate=fast\n", sink, 48000, "samplerate=fast"},
      {"a named rate the device offers", "[audio]\ndriver=pulse\nsamplerate=44100\n", sink, 44100,
       "samplerate=44100"},
      {"a named rate the device lacks", "[audio]\ndriver=pulse\nsamplerate=22050\n", sink, 48000,
       "samplerate=22050"},
      {"a device that prefers none", "[audio]\ndriver=pulse\n", Device(0, "sink", true, {}), 48000, ""},
      {"a named rate on a device that lists none", "[audio]\ndriver=pulse\nsamplerate=32000\n",
       Device(0, "sink", true, {}), 32000, "samplerate=32000"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // The preferences are released before the host they were built on, and the settings file and
    // the jack driver are removed, so each case starts with no file and pulse as its only driver.
    prefs.reset();
    host.reset();
    std::filesystem::remove(settings);
    devices.drivers.erase("jack");
    FakeDriverSetup pulse;
    pulse.devices = {c.device};
    devices.drivers["pulse"] = pulse;
    // Start takes settings text, so the no-file case builds the host and its preferences itself,
    // initialising the host first.
    if (c.settingsText.empty())
    {
      host = vqtest::MakeFakeHost(devices, log, audioLog, settings, messages, std::chrono::milliseconds(200),
                                  watchInterval);
      ASSERT_TRUE(host->Init());
      prefs = std::make_unique<iplug::AppPreferences>(*host, "Product");
    }
    else
      Start(c.settingsText);
    EXPECT_EQ(host->SampleRate(), c.opensAt);
    const std::string rate = std::to_string(c.opensAt) + " Hz";
    EXPECT_EQ(prefs->SelectedLabel(PreferenceField::kSampleRate), rate);
    EXPECT_THAT(prefs->Status(), testing::StartsWith("PulseAudio \"sink\", " + rate + ", "));
    // An empty expected line means the file must come back exactly as written; otherwise the line
    // must stand whole between newlines.
    if (c.samplerateLine.empty())
    {
      EXPECT_EQ(FileText(), c.settingsText) << "a file that needs no change is left as it is";
    }
    else
    {
      EXPECT_THAT(FileText(), testing::HasSubstr("\n" + c.samplerateLine + "\n")) << FileText();
    }
  }
}

// The device prefers rate 0 and the open fails, so there is no stream: no label may read "0 Hz",
// nothing is selected (-1), and the status never shows a zero rate.
TEST_F(PreferencesFixture, WithoutAStreamARateOfNoneIsShownAsNone)
{
  FakeDriverSetup pulse;
  pulse.devices = {Preferring(Device(0, "sink", true, {}), 0)};
  pulse.openFails = true;
  devices.drivers["pulse"] = pulse;
  devices.drivers.erase("jack");
  Start("[audio]\ndriver=pulse\n");
  ASSERT_FALSE(host->AudioRunning());
  for (const std::string& label : Labels(*prefs, PreferenceField::kSampleRate))
    EXPECT_NE(label, "0 Hz");
  EXPECT_EQ(prefs->Selected(PreferenceField::kSampleRate), -1);
  EXPECT_THAT(prefs->Status(), testing::Not(testing::HasSubstr("0 Hz")));
}
