// The preferences on a host with fake devices: what is listed, what a choice restarts, and what the settings
// file holds afterwards.
#include "PreferencesFixture.h"

#include <gmock/gmock.h>

using iplug::PreferenceField;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using vqtest::IndexOf;
using vqtest::Labels;
using vqtest::PreferencesFixture;

#include "PreferencesFixture.h"

TEST_F(PreferencesFixture, ListsDriversDevicesRatesSizesAndPortsWithTheOnesInUse)
{
  Start("[audio]\ndriver=jack\nbuffersize=100\n[midi]\nin=gone\n");
  EXPECT_THAT(Labels(*prefs, PreferenceField::kDriver), ElementsAre("JACK", "PulseAudio"));
  EXPECT_EQ(prefs->SelectedLabel(PreferenceField::kDriver), "JACK");
  EXPECT_THAT(Labels(*prefs, PreferenceField::kDevice), ElementsAre("system"));
  EXPECT_THAT(Labels(*prefs, PreferenceField::kSampleRate), ElementsAre("48000 Hz")); // the device's own
  EXPECT_EQ(prefs->SelectedLabel(PreferenceField::kSampleRate), "48000 Hz");
  // The size the settings ask for is listed in its place even when it is not a usual one.
  EXPECT_THAT(Labels(*prefs, PreferenceField::kBufferSize),
              ElementsAre("32 frames", "64 frames", "100 frames", "128 frames", "256 frames", "512 frames",
                          "1024 frames", "2048 frames", "4096 frames"));
  EXPECT_EQ(prefs->SelectedLabel(PreferenceField::kBufferSize), "100 frames");
  // Our own ports are left out; a named source that is absent stays visible and selected.
  EXPECT_THAT(Labels(*prefs, PreferenceField::kMidiIn), ElementsAre("none", "keys", "pads", "gone (absent)"));
  EXPECT_EQ(prefs->SelectedLabel(PreferenceField::kMidiIn), "gone (absent)");
  EXPECT_THAT(Labels(*prefs, PreferenceField::kMidiOut), ElementsAre("none", "synth"));
  EXPECT_EQ(prefs->SelectedLabel(PreferenceField::kMidiOut), "none");
  EXPECT_EQ(prefs->Status(), "JACK \"system\", 48000 Hz, 100 frames");
}

TEST_F(PreferencesFixture, ChoosingADriverRestartsTheStreamOnItsDefaultDeviceAndKeepsTheFileContent)
{
  Start("; mine\n[audio]\ndriver=jack\nmine=1\n");
  auto history = devices.lastHistory;
  while (history->Buffers().size() < 2)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));

  ASSERT_TRUE(
      prefs->Choose(PreferenceField::kDriver, IndexOf(*prefs, PreferenceField::kDriver, "PulseAudio")));
  std::vector<std::string> restart;
  for (const auto& call : log.Calls())
    if (call.rfind("audio:", 0) == 0 || call.rfind("plugin:", 0) == 0) restart.push_back(call);
  EXPECT_THAT(restart,
              ElementsAre("audio:abort", "audio:close", "plugin:deactivate", "audio:delete",
                          "audio:driver pulse", "plugin:activate", "audio:open pulse 0 ch2 44100 512",
                          "plugin:setup 44100 64", "audio:start"));
  // The old stream ended with a faded buffer, as at the program's end.
  EXPECT_EQ(history->Buffers().back()[0].back(), 0.0);
  EXPECT_TRUE(host->AudioRunning());
  EXPECT_EQ(prefs->SelectedLabel(PreferenceField::kDriver), "PulseAudio");
  EXPECT_EQ(prefs->SelectedLabel(PreferenceField::kDevice), "PulseAudio");
  EXPECT_THAT(Labels(*prefs, PreferenceField::kDevice), ElementsAre("PulseAudio", "Speakers"));
  EXPECT_THAT(Labels(*prefs, PreferenceField::kSampleRate), ElementsAre("44100 Hz", "48000 Hz"));

  const std::string text = FileText();
  EXPECT_THAT(text, HasSubstr("; mine\n"));
  EXPECT_THAT(text, HasSubstr("mine=1\n"));
  EXPECT_EQ(FileValues().driver, "pulse");
  EXPECT_EQ(FileValues().device, "");
  EXPECT_TRUE(messages.empty());
}

TEST_F(PreferencesFixture, EachChoiceReopensWhatItConcernsAndIsWrittenAsTheStartUpReadsIt)
{
  struct Case
  {
    PreferenceField field;
    const char* label;
    const char* expectedCall; // among the calls the choice made
    std::function<bool(const iplug::AppSettings&)> inFile;
  };
  const Case cases[] = {
      {PreferenceField::kDevice, "Speakers", "audio:open pulse 1 ch2 44100 512",
       [](const auto& s) { return s.device == "Speakers"; }},
      {PreferenceField::kDevice, "PulseAudio", "audio:open pulse 0 ch2 44100 512",
       [](const auto& s) { return s.device == "PulseAudio"; }},
      {PreferenceField::kSampleRate, "48000 Hz", "audio:open pulse 0 ch2 48000 512",
       [](const auto& s) { return s.sampleRate == 48000; }},
      {PreferenceField::kBufferSize, "128 frames", "audio:open pulse 0 ch2 48000 128",
       [](const auto& s) { return s.bufferSize == 128; }},
      {PreferenceField::kMidiIn, "keys", "midi-in:open 'keys' as Product",
       [](const auto& s) { return s.midiIn == "keys"; }},
      {PreferenceField::kMidiOut, "synth", "midi-out:open 'synth' as Product",
       [](const auto& s) { return s.midiOut == "synth"; }},
      {PreferenceField::kMidiIn, "none", "midi-in:open '' as Product",
       [](const auto& s) { return s.midiIn.empty() && s.midiOut == "synth"; }},
  };
  Start("[audio]\ndriver=pulse\n");
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.label);
    log.Clear();
    const int index = IndexOf(*prefs, c.field, c.label);
    ASSERT_GE(index, 0);
    ASSERT_TRUE(prefs->Choose(c.field, index)) << prefs->Status();
    EXPECT_THAT(log.Calls(), Contains(c.expectedCall));
    EXPECT_EQ(prefs->SelectedLabel(c.field), c.label);
    EXPECT_TRUE(host->AudioRunning());
    const iplug::AppSettings read = FileValues();
    EXPECT_TRUE(c.inFile(read)) << FileText();
    // What the host runs with is what the next start will read.
    EXPECT_EQ(read.driver, host->Settings().driver);
    EXPECT_EQ(read.device, host->Settings().device);
    EXPECT_EQ(read.sampleRate, host->Settings().sampleRate);
    EXPECT_EQ(read.bufferSize, host->Settings().bufferSize);
    EXPECT_EQ(read.midiIn, host->Settings().midiIn);
    EXPECT_EQ(read.midiOut, host->Settings().midiOut);
  }
}

TEST_F(PreferencesFixture, ADriverWithoutDevicesRunsOnSilentlySaysWhyAndRecovers)
{
  devices.drivers["pulse"].devices.clear();
  Start("[audio]\ndriver=jack\n");
  EXPECT_FALSE(prefs->Choose(PreferenceField::kDriver, 5)) << "out of range";
  EXPECT_FALSE(prefs->Choose(PreferenceField::kDriver, -1));
  EXPECT_TRUE(log.Calls().empty());

  EXPECT_FALSE(
      prefs->Choose(PreferenceField::kDriver, IndexOf(*prefs, PreferenceField::kDriver, "PulseAudio")));
  EXPECT_FALSE(host->AudioRunning());
  EXPECT_EQ(prefs->Status(),
            "no audio: the driver \"pulse\" has no output device; waiting for pulse to answer");
  EXPECT_EQ(prefs->SelectedLabel(PreferenceField::kDevice), "-");
  EXPECT_TRUE(messages.empty()) << "the window says it; no message box";
  EXPECT_EQ(FileValues().driver, "pulse") << "the choice is kept, as a start-up would keep it";

  ASSERT_TRUE(prefs->Choose(PreferenceField::kDriver, IndexOf(*prefs, PreferenceField::kDriver, "JACK")));
  EXPECT_TRUE(host->AudioRunning());
  EXPECT_EQ(FileValues().driver, "jack");
}

TEST_F(PreferencesFixture, AStartedChoiceRunsBesideTheCallerAndTakesNoSecondUntilFinished)
{
  devices.drivers["jack"].stalls = true;
  Start("[audio]\ndriver=jack\n");
  // A stalled device holds the restart for the whole ending wait: long enough to look at it meanwhile.
  devices.lastDriver->Stall();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(prefs->StartChoice(PreferenceField::kBufferSize,
                                 IndexOf(*prefs, PreferenceField::kBufferSize, "256 frames")));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100)) << "it did not wait";
  EXPECT_TRUE(prefs->ChoiceRunning());
  EXPECT_FALSE(prefs->StartChoice(PreferenceField::kBufferSize, 0)) << "one choice at a time";
  EXPECT_FALSE(prefs->FinishChoice());
  EXPECT_EQ(prefs->SelectedLabel(PreferenceField::kBufferSize), "512 frames") << "shown once finished";

  bool applied = false;
  while (!prefs->FinishChoice(&applied))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(applied);
  EXPECT_FALSE(prefs->ChoiceRunning());
  EXPECT_EQ(prefs->SelectedLabel(PreferenceField::kBufferSize), "256 frames");
  EXPECT_EQ(FileValues().bufferSize, 256);
  EXPECT_TRUE(host->AudioRunning());
}

TEST_F(PreferencesFixture, WithoutAnyMidiSystemTheStatusSaysWhy)
{
  devices.midiUp = false;
  Start("[audio]\ndriver=jack\n");
  EXPECT_EQ(prefs->Status(), "JACK \"system\", 48000 Hz, 512 frames\nno MIDI input: no MIDI server");
}

TEST(FileNamesOnly, CutsAbsolutePathsToTheirFileNames)
{
  const struct
  {
    const char* text;
    const char* expected;
  } cases[] = {
      {"cannot save the settings: /home/u/.local/share/P/settings.ini: Permission denied",
       "cannot save the settings: settings.ini: Permission denied"},
      {"cannot write /tmp/x/settings.ini.tmp: No space left on device",
       "cannot write settings.ini.tmp: No space left on device"},
      {"/a/b: gone", "b: gone"},
      {"no path here: a/b relative", "no path here: a/b relative"},
      {"ends in a folder /a/b/", "ends in a folder /a/b/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(iplug::FileNamesOnly(c.text), c.expected) << c.text;
}

TEST_F(PreferencesFixture, TheStatusFollowsTheServerTheRunningSizeAndAFailedSave)
{
  devices.drivers["jack"].openedFrames = 256; // the server runs its own size
  watchInterval = std::chrono::milliseconds(5);
  Start("[audio]\ndriver=jack\nbuffersize=512\n");
  const std::string playing = "JACK \"system\", 48000 Hz, 256 frames (set by the server)";
  EXPECT_EQ(prefs->Status(), playing);
  EXPECT_EQ(prefs->SelectedLabel(PreferenceField::kBufferSize), "256 frames");
  EXPECT_FALSE(prefs->FollowHost()) << "nothing changed";

  // The window looks at the host after each round of events; the status follows without a choice.
  auto statusBecomes = [&](const std::string& expected)
  {
    for (int i = 0; i < 2500 && prefs->Status() != expected; ++i)
    {
      prefs->FollowHost();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return prefs->Status() == expected;
  };
  devices.serverUp = false;
  devices.lastDriver->Lose();
  EXPECT_TRUE(statusBecomes("no audio: the audio server (jack) does not answer; waiting for it to return"))
      << prefs->Status();
  devices.serverUp = true;
  EXPECT_TRUE(statusBecomes(playing)) << prefs->Status();

  // The server changes its period while the stream plays: the status and the field follow.
  devices.lastDriver->serverFrames = 1024;
  EXPECT_TRUE(statusBecomes("JACK \"system\", 48000 Hz, 1024 frames (set by the server)")) << prefs->Status();
  EXPECT_EQ(prefs->SelectedLabel(PreferenceField::kBufferSize), "1024 frames");
  devices.lastDriver->serverFrames = 256;
  EXPECT_TRUE(statusBecomes(playing)) << prefs->Status();

  // A file that cannot be written: the choice plays, and the status says why it was not saved.
  std::filesystem::remove(settings);
  std::filesystem::create_directories(settings / "in the way");
  EXPECT_FALSE(prefs->Choose(PreferenceField::kBufferSize,
                             IndexOf(*prefs, PreferenceField::kBufferSize, "128 frames")));
  EXPECT_TRUE(host->AudioRunning());
  EXPECT_THAT(prefs->Status(),
              HasSubstr(playing + "\ncannot save the settings: settings.ini: not a regular file"))
      << prefs->Status();
  EXPECT_EQ(prefs->Status().find('/'), std::string::npos) << "no folder pushes the reason out of the box";

  // The client that listed MIDI destinations goes with the window.
  prefs.reset();
  EXPECT_THAT(log.Calls(), Contains("midi-out:delete"));
}

// A choice stuck in a server that stopped (the old driver let go, the new one never opened) holds the devices
// for as long as the server stays stopped. Closing the window returns at once all the same, so that the
// program's bounded ending starts; the host, deleted after the window, waits for the choice to be out of it.
TEST_F(PreferencesFixture, ClosingTheWindowNeverWaitsForAChoiceStuckInAServer)
{
  Start("[audio]\ndriver=jack\n");
  devices.openHangs.Hold();
  ASSERT_TRUE(
      prefs->StartChoice(PreferenceField::kDriver, IndexOf(*prefs, PreferenceField::kDriver, "PulseAudio")));
  ASSERT_TRUE(vqtest::WaitUntil([&] { return devices.openHangs.Waiting() == 1; }, std::chrono::seconds(5)));
  // Lets the server go on after a while, so that a close that waits for it ends too.
  std::atomic<bool> finished{false};
  std::thread server = ReleaseLater(devices.openHangs, finished);

  const auto closing = std::chrono::steady_clock::now();
  prefs.reset();
  const auto closeTook = std::chrono::steady_clock::now() - closing;
  EXPECT_LT(closeTook, std::chrono::milliseconds(200));

  std::atomic<bool> ended{false};
  std::thread ending(
      [&]
      {
        host.reset();
        ended = true;
      });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(ended.load()) << "the host went while the choice was still in it";
  finished = true;
  server.join();
  EXPECT_TRUE(vqtest::WaitUntil([&] { return ended.load(); }, std::chrono::seconds(5)));
  ending.join();
  EXPECT_EQ(log.Calls().back(), "plugin:delete");
}

TEST_F(PreferencesFixture, TheWindowNeverWaitsForTheDevicesWhileTheWatcherIsStuckInAServer)
{
  // No server at the start: the watcher waits for one.
  devices.drivers["jack"].devices.clear();
  devices.serverUp = false;
  watchInterval = std::chrono::milliseconds(20);
  Start("[audio]\ndriver=jack\n[midi]\nin=keys\n");
  const std::vector<std::string> sources = host->MidiSources();
  ASSERT_THAT(sources, Contains("keys"));
  // The server comes up and stops in the middle of the watcher's opening, as one that got SIGSTOP.
  devices.openHangs.Hold();
  devices.drivers["jack"].devices = {vqtest::Device(0, "system", true, {48000})};
  devices.serverUp = true;
  ASSERT_TRUE(vqtest::WaitUntil([&] { return devices.openHangs.Waiting() == 1; }, std::chrono::seconds(5)));
  std::atomic<bool> finished{false};
  std::thread server = ReleaseLater(devices.openHangs, finished);

  const auto looking = std::chrono::steady_clock::now();
  prefs->Refresh();
  EXPECT_EQ(host->DriverName(), "jack");
  EXPECT_EQ(host->Settings().midiIn, "keys");
  EXPECT_EQ(host->MidiSources(), sources) << "what was listed last";
  EXPECT_TRUE(host->OutputDevicesOf("jack").empty()) << "what was listed last";
  EXPECT_THAT(prefs->Status(), HasSubstr("no audio: "));
  EXPECT_LT(std::chrono::steady_clock::now() - looking, std::chrono::seconds(1));

  finished = true;
  server.join();
  ASSERT_TRUE(vqtest::WaitUntil([&] { return host->AudioRunning(); }, std::chrono::seconds(5)));
  prefs->Refresh();
  EXPECT_THAT(prefs->Status(), HasSubstr("JACK \"system\", 48000 Hz"));
}
