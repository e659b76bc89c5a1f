// The standalone host follows what the server changes while a stream plays (its period, the device the stream
// plays to, a MIDI client it loses), restarts nothing that a choice leaves as it is, and keeps MIDI that
// arrives inside the audio cycle at its frame.
#include "HostFixture.h"

#include <gmock/gmock.h>

using namespace vqtest;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;

namespace
{

// Returns a plain bool so that it can be compared with a case's expected flag in EXPECT_EQ; the
// imported testing::Contains is a matcher and fits only EXPECT_THAT.
bool Contains1(const std::vector<std::string>& calls, const std::string& call)
{
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Each case starts a fresh host on "jack", applies one edited copy of its settings, and checks
// from the device log which parts were closed and opened again. The check covers only the calls
// made by that apply.
TEST_F(HostFixture, ChoicesThatChangeNothingInTheStreamRestartNothingInIt)
{
  struct Case
  {
    const char* what;
    bool serverSetsFormat;
    bool inputChangesSource; // the MIDI input moves its port to another source (JACK)
    std::function<void(iplug::AppSettings&)> change;
    bool audioRestarts;
    bool midiInReopens;
  };
  // Only a buffer size that the stream actually takes restarts the audio. With serverSetsFormat,
  // the server keeps its own size and rate, so asking for 1024 frames or 96000 Hz changes nothing.
  // A new MIDI source either closes and reopens the input, or, where the input can move its port
  // (inputChangesSource), shows up as one "change '' to 'keys'" call and no close.
  const Case cases[] = {
      {"the same settings again", false, false, [](iplug::AppSettings&) {}, false, false},
      {"no MIDI output again", false, false, [](iplug::AppSettings& s) { s.midiOut.clear(); }, false, false},
      {"the device that plays, by name", false, false, [](iplug::AppSettings& s) { s.device = "system"; },
       false, false},
      {"a buffer size the server ignores", true, false, [](iplug::AppSettings& s) { s.bufferSize = 1024; },
       false, false},
      {"a rate the server ignores", true, false, [](iplug::AppSettings& s) { s.sampleRate = 96000; }, false,
       false},
      {"another MIDI source", false, false, [](iplug::AppSettings& s) { s.midiIn = "keys"; }, false, true},
      {"another MIDI source, moved to", false, true, [](iplug::AppSettings& s) { s.midiIn = "keys"; }, false,
       false},
      {"a buffer size the stream takes", false, false, [](iplug::AppSettings& s) { s.bufferSize = 1024; },
       true, false},
  };
  // Each case resets the host at its end, so the next Start builds a new host on that case's
  // driver and MIDI flags.
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    devices.drivers["jack"].serverSetsFormat = c.serverSetsFormat;
    devices.midiConnectsSource = c.inputChangesSource;
    // The previous case saved its buffer size to this file (checked below), so the file is
    // rewritten first; otherwise the next host would start from that size.
    WriteAll(settings, "[audio]\ndriver=jack\n");
    Start(std::chrono::milliseconds(10), std::chrono::milliseconds(5000));
    ASSERT_TRUE(host->AudioRunning());
    iplug::AppSettings wanted = host->Settings();
    c.change(wanted);
    // Clearing the log here leaves only the calls made by ApplySettings for the checks that
    // follow.
    log.Clear();
    std::string error;
    EXPECT_TRUE(host->ApplySettings(wanted, error)) << error;
    const auto calls = log.Calls();
    EXPECT_EQ(Contains1(calls, "audio:abort"), c.audioRestarts);
    EXPECT_EQ(Contains1(calls, "midi-in:close"), c.midiInReopens);
    EXPECT_EQ(Contains1(calls, "midi-in:change '' to 'keys'"), c.inputChangesSource);
    // No case, not even the restarting one, may delete and recreate the driver itself; at most its
    // stream is aborted.
    EXPECT_FALSE(Contains1(calls, "audio:delete")) << "the driver stays";
    EXPECT_TRUE(host->AudioRunning());
    // Even when the server ignores the size, the host reports the requested size and writes it as
    // "buffersize=<n>" to the settings file.
    EXPECT_EQ(host->Settings().bufferSize, wanted.bufferSize) << "the choice is kept all the same";
    EXPECT_NE(ReadAll(settings).find("buffersize=" + std::to_string(wanted.bufferSize)), std::string::npos)
        << "and saved";
    host.reset();
  }
}

// With a 5 ms watch interval, the watcher polls the fake driver often. Each change must reach the
// host's state, raise the change count, and be written to stderr exactly once, even though many
// rounds see the same state.
TEST_F(HostFixture, ThePeriodTheServerRunsAndTheDeviceItPlaysToAreFollowed)
{
  devices.drivers["jack"].threaded = true;
  WriteAll(settings, "[audio]\ndriver=jack\nbuffersize=256\n");
  testing::internal::CaptureStderr();
  Start(std::chrono::milliseconds(1000), std::chrono::milliseconds(5));
  ASSERT_TRUE(host->AudioRunning());
  EXPECT_EQ(host->BufferFrames(), 256);

  // The host raises DeviceChanges after each followed change, so a snapshot taken before the
  // change lets the test wait for the next raise.
  unsigned changes = host->DeviceChanges();
  devices.lastDriver->serverFrames = 1024;
  EXPECT_TRUE(WaitUntil([&] { return host->BufferFrames() == 1024; }, std::chrono::seconds(5)));
  EXPECT_TRUE(WaitUntil([&] { return host->DeviceChanges() != changes; }, std::chrono::seconds(5)))
      << "a window showing the size is told";

  changes = host->DeviceChanges();
  // A vanished output device sets a warning but leaves the stream running. Its return clears the
  // warning and reconnects, which shows up in the log as "audio:reconnect".
  devices.lastDriver->devicePresent = false;
  ASSERT_TRUE(WaitUntil([&] { return !host->AudioWarning().empty(); }, std::chrono::seconds(5)));
  EXPECT_EQ(host->AudioWarning(), "the output device \"system\" went away; waiting for it to return");
  EXPECT_TRUE(WaitUntil([&] { return host->DeviceChanges() != changes; }, std::chrono::seconds(5)));
  EXPECT_TRUE(host->AudioRunning()) << "the stream plays on, to nowhere, until the device returns";
  devices.lastDriver->devicePresent = true;
  EXPECT_TRUE(WaitUntil([&] { return host->AudioWarning().empty(); }, std::chrono::seconds(5)));
  host.reset();
  const std::string err = testing::internal::GetCapturedStderr();
  // Exactly one line each shows the watcher reports a state once, not on every round that finds
  // it.
  EXPECT_EQ(CountLines(err, "the audio server now runs 1024 frames a period"), 1u) << err;
  EXPECT_EQ(CountLines(err, "went away; waiting for it to return"), 1u) << err;
  EXPECT_EQ(CountLines(err, "output device \"system\" is back; connected"), 1u) << err;
  EXPECT_THAT(log.Calls(), Contains("audio:reconnect"));
}

// Each server rate must show up in SampleRate, raise the change count, and leave the stream
// running. In the log, the plug-in must get exactly one "plugin:setup <rate> 64" for each rate,
// after the one from the start-up.
TEST_F(HostFixture, TheRateTheServerSwitchesToReachesThePluginBetweenBuffersAndIsSaid)
{
  devices.drivers["jack"].threaded = true;
  devices.drivers["jack"].serverSetsFormat = true;
  WriteAll(settings, "[audio]\ndriver=jack\n");
  testing::internal::CaptureStderr();
  Start(std::chrono::milliseconds(1000), std::chrono::milliseconds(5));
  ASSERT_TRUE(host->AudioRunning());
  const double first = host->SampleRate();
  for (unsigned rate : {44100u, 192000u, 48000u})
  {
    const unsigned changes = host->DeviceChanges();
    devices.lastDriver->serverRate = rate;
    EXPECT_TRUE(WaitUntil([&] { return host->SampleRate() == rate; }, std::chrono::seconds(5)))
        << "the status still says " << host->SampleRate() << " Hz, not " << rate;
    EXPECT_TRUE(WaitUntil([&] { return host->DeviceChanges() != changes; }, std::chrono::seconds(5)))
        << "a window showing the rate is told";
    EXPECT_TRUE(WaitUntil([&] { return host->AudioRunning(); }, std::chrono::seconds(5)));
  }
  // The audio log must grow by more than four calls after the last switch, which proves the stream
  // still renders at 48000 Hz.
  const std::size_t rendered = audioLog.Calls().size();
  EXPECT_TRUE(WaitUntil([&] { return audioLog.Calls().size() > rendered + 4; }, std::chrono::seconds(5)))
      << "the stream plays on";
  host.reset();
  const std::string err = testing::internal::GetCapturedStderr();
  for (const char* said : {"the audio server now runs 44100 Hz", "the audio server now runs 192000 Hz",
                           "the audio server now runs 48000 Hz"})
    EXPECT_EQ(CountLines(err, said), 1u) << err;
  std::vector<std::string> setups;
  for (const std::string& call : log.Calls())
    if (call.rfind("plugin:setup", 0) == 0) setups.push_back(call);
  // The first entry comes from Init, at whatever rate the fake server offered then, cast to an int
  // as the host writes it.
  EXPECT_EQ(setups, (std::vector<std::string>{
                        "plugin:setup " + std::to_string(static_cast<int>(first)) + " 64",
                        "plugin:setup 44100 64", "plugin:setup 192000 64", "plugin:setup 48000 64"}))
      << "each rate reaches the plug-in once, while no slice renders";
}

// The chosen "sink" is missing at start, so the stream opens on "Dummy Output". Once the live
// driver lists the sink, the watcher moves the stream there, and the file still holds device=sink.
TEST_F(HostFixture, AStreamStartedOnAStandInMovesToTheChosenDeviceOnceItAppears)
{
  devices.drivers["jack"].threaded = true;
  devices.drivers["jack"].devices = {Device(0, "Dummy Output", true, {48000})};
  WriteAll(settings, "[audio]\ndriver=jack\ndevice=sink\n");
  Start(std::chrono::milliseconds(1000), std::chrono::milliseconds(5));
  ASSERT_TRUE(host->AudioRunning());
  EXPECT_EQ(host->DeviceName(), "Dummy Output");
  // The live driver lists the devices given to it at its making; the next one is made with the sink.
  devices.lastDriver->AddDevice(Device(1, "sink", false, {48000}));
  EXPECT_TRUE(WaitUntil([&] { return host->DeviceName() == "sink"; }, std::chrono::seconds(5)));
  EXPECT_TRUE(host->AudioRunning());
  EXPECT_NE(ReadAll(settings).find("device=sink"), std::string::npos);
}

// PipeWire lists a sink's ports one at a time: a stream opened in between has fewer channels than the
// plug-in and the device have once every port is there.
TEST_F(HostFixture, AStreamOpenedWhileTheDevicesInputsWereStillComingTakesThemAllOnceTheyAreThere)
{
  // The sink starts with one input. Only a device whose format the server sets, and that later has
  // more than one input, is opened again, and then always with ch2, the plug-in's two channels,
  // even if the device has 6. A mono device, or a driver that lists the device whole, is never
  // reopened.
  struct Case
  {
    const char* what;
    bool serverSetsFormat;
    unsigned later;       // the device's inputs once they are all there
    const char* reopened; // the stream opened again, or nullptr
  };
  // Worked case: 1 input growing to 6 gives one "audio:open jack 0 ch2 48000 512" and the stderr
  // line "has 6 inputs now; playing through 2 channels".
  const Case cases[] = {
      {"a server's device, one input more", true, 2, "audio:open jack 0 ch2 48000 512"},
      {"a server's device, more inputs than the plug-in has", true, 6, "audio:open jack 0 ch2 48000 512"},
      {"a server's mono device", true, 1, nullptr},
      {"a device the driver lists whole", false, 2, nullptr},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    devices.drivers["jack"].threaded = true;
    devices.drivers["jack"].serverSetsFormat = c.serverSetsFormat;
    devices.drivers["jack"].devices = {Device(0, "sink", true, {48000}, 1)};
    WriteAll(settings, "[audio]\ndriver=jack\ndevice=sink\n");
    testing::internal::CaptureStderr();
    Start(std::chrono::milliseconds(1000), std::chrono::milliseconds(5));
    ASSERT_TRUE(host->AudioRunning());
    log.Clear();
    devices.lastDriver->SetDeviceChannels("sink", c.later);
    // Where no reopen is expected, 100 ms gives the 5 ms watcher about twenty rounds, so a wrong
    // reopen would show in the count below.
    if (c.reopened != nullptr)
      EXPECT_TRUE(WaitUntil([&] { return Contains1(log.Calls(), c.reopened); }, std::chrono::seconds(5)));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(100)); // many rounds of the watcher
    EXPECT_TRUE(WaitUntil([&] { return host->AudioRunning(); }, std::chrono::seconds(5)));
    EXPECT_EQ(host->DeviceName(), "sink");
    host.reset();
    const std::string err = testing::internal::GetCapturedStderr();
    const auto calls = log.Calls();
    // The log was cleared after Start, so any "audio:open" counted here comes from the watcher,
    // never from the first open.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.rfind("audio:open", 0) == 0; }),
              c.reopened != nullptr ? 1 : 0)
        << "opened again once, and only when there is more to play through";
    EXPECT_EQ(CountLines(err, "the output device \"sink\" has " + std::to_string(c.later) +
                                  " inputs now; playing through 2 channels"),
              c.reopened != nullptr ? 1u : 0u)
        << err;
  }
}

// A window reads the count of changes, then what the host shows: a count that ran ahead of what is shown
// would leave the window showing the state before the change until the next one.
TEST_F(HostFixture, AWindowNeverSeesTheCountOfAChangeBeforeItsOutcome)
{
  // While the new driver's open is held, the count of changes and DriverName must still describe
  // the old state. Only after applying->done may both move on together.
  devices.drivers["jack"].threaded = true;
  devices.drivers["pulse"].threaded = true;
  WriteAll(settings, "[audio]\ndriver=jack\n");
  Start(std::chrono::milliseconds(1000), std::chrono::milliseconds(5));
  ASSERT_TRUE(host->AudioRunning());
  const unsigned before = host->DeviceChanges();
  // Hold makes the next device open block until Release; Waiting counts the calls blocked so far.
  devices.openHangs.Hold();
  iplug::AppSettings pulse = host->Settings();
  pulse.driver = "pulse";
  const auto applying = host->StartApplying(pulse);
  ASSERT_TRUE(applying);
  // The restart has stopped the stream and let the old driver go, and waits in the new one.
  ASSERT_TRUE(WaitUntil([&] { return devices.openHangs.Waiting() == 1; }, std::chrono::seconds(5)));
  EXPECT_EQ(host->DeviceChanges(), before);
  EXPECT_EQ(host->DriverName(), "jack");
  devices.openHangs.Release();
  ASSERT_TRUE(WaitUntil([&] { return applying->done.load(); }, std::chrono::seconds(5)));
  EXPECT_NE(host->DeviceChanges(), before);
  EXPECT_TRUE(host->AudioRunning());
  EXPECT_EQ(host->DriverName(), "pulse");
}

// Audio plays on "pulse" while the MIDI ports belong to a "jack" MIDI server. When that server is
// down and both ports are marked lost, the host deletes them and reports "no MIDI server". When it
// is back, the host remakes them without touching the audio.
TEST_F(HostFixture, MidiPortsOnAServerThatWentAwayAreLetGoAndMadeAgainWhileTheAudioPlaysElsewhere)
{
  devices.drivers["pulse"].threaded = true;
  devices.midiServer = "jack";
  devices.midiDestinations = {"synth"};
  WriteAll(settings, "[audio]\ndriver=pulse\n[midi]\nout=synth\n");
  Start(std::chrono::milliseconds(1000), std::chrono::milliseconds(5));
  ASSERT_TRUE(host->AudioRunning());
  ASSERT_NE(devices.lastMidiOut, nullptr);
  devices.midiUp = false;
  devices.lastMidiIn->lost = true;
  devices.lastMidiOut->lost = true;
  EXPECT_TRUE(WaitUntil([&] { return host->MidiInputError() == "no MIDI server"; }, std::chrono::seconds(5)))
      << "the last reason it could not be made: " << host->MidiInputError();
  EXPECT_THAT(log.Calls(), Contains("midi-in:delete"));
  EXPECT_THAT(log.Calls(), Contains("midi-out:delete"));
  const size_t lostAt = log.Calls().size();
  devices.midiUp = true;
  EXPECT_TRUE(WaitUntil([&] { return host->MidiInputError().empty(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(WaitUntil(
      [&]
      {
        // Calls are read only from lostAt on, with audio probes skipped, so the handler and the
        // output's open must be new.
        const auto calls = CallsFrom(log, lostAt, "audio:probe");
        return Contains1(calls, "midi-in:handler") && Contains1(calls, "midi-out:open 'synth' as Product");
      },
      std::chrono::seconds(5)));
  // An empty prefix skips nothing, so every call after the loss is searched for an abort.
  EXPECT_THAT(CallsFrom(log, lostAt, ""), Not(Contains("audio:abort"))) << "the audio plays on throughout";
  EXPECT_TRUE(host->AudioRunning());
}

// The configured source "late keys" does not exist at start. When it appears, the input already
// made is connected to it, and the port is not made again.
TEST_F(HostFixture, ALaterSourceIsConnectedToThePortAsItIsWhereTheInputCan)
{
  devices.drivers["jack"].threaded = true;
  devices.midiConnectsSource = true;
  WriteAll(settings, "[audio]\ndriver=jack\n[midi]\nin=late keys\n");
  Start(std::chrono::milliseconds(1000), std::chrono::milliseconds(5));
  const size_t startedAt = log.Calls().size();
  {
    std::lock_guard<std::mutex> lock(devices.sourcesMutex);
    devices.midiSources = {"late keys:out"};
  }
  // The wait ends at the first call after start, and 50 ms more lets any further call arrive
  // before the list must hold exactly the connect.
  ASSERT_TRUE(WaitUntil([&] { return log.Calls().size() > startedAt; }, std::chrono::seconds(5)));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_THAT(CallsFrom(log, startedAt, "audio:probe"), ElementsAre("midi-in:connect 'late keys'"))
      << "the port is not made again, so what others connected to it stays";
}

// The stream renders 256 frames in four slices of 64. A message sent inside the cycle at frame f
// plays in slice f/64 at offset f%64. So 100 gives slice 1 at 36, and 255 gives slice 3 at 63,
// while frame 0 comes before the first slice.
TEST_F(HostFixture, MidiFromInsideTheCycleKeepsItsFrameAndWhatDoesNotFitIsCountedOnce)
{
  devices.drivers["jack"].openedFrames = 256;
  WriteAll(settings, "[audio]\ndriver=jack\n");
  testing::internal::CaptureStderr();
  Start(std::chrono::milliseconds(10), std::chrono::milliseconds(20));
  FakeMidiInput* midi = devices.lastMidiIn;
  ASSERT_NE(midi, nullptr);
  // The first buffer tells the host which thread renders; messages sent on it then come inside the cycle.
  devices.lastDriver->Deliver();
  audioLog.Clear();
  midi->Send({0x90, 60, 100}, 0);
  midi->Send({0x90, 61, 100}, 100);
  midi->Send({0x80, 61, 0}, 100);
  midi->Send({0x90, 62, 100}, 255);
  devices.lastDriver->Deliver();
  EXPECT_THAT(audioLog.Calls(),
              ElementsAre("midi 90 60 100 at 0", "slice 64", "midi 90 61 100 at 36", "midi 80 61 0 at 36",
                          "slice 64", "slice 64", "midi 90 62 100 at 63", "slice 64"));

  // From another thread, messages take the queue, which holds 32: the rest is counted and said once.
  audioLog.Clear();
  // Sent from another thread, these 40 messages go through the queue of 32. So one 64-frame buffer
  // plays 32 messages plus one slice (33 calls), and the 8 left over are counted.
  std::thread(
      [&]
      {
        for (int i = 0; i < 40; ++i)
          midi->Send({0x99, static_cast<unsigned char>(i), 1}, 0);
      })
      .join();
  devices.lastDriver->Deliver(64);
  EXPECT_EQ(audioLog.Calls().size(), 33u);
  // The pause gives the 20 ms watcher about ten rounds, so a drop report repeated on each round
  // would show as more than one "were dropped" line.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  host.reset();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(CountLines(err, "8 incoming MIDI messages were dropped"), 1u) << err;
  EXPECT_EQ(CountLines(err, "were dropped"), 1u) << err;
}

} // namespace
