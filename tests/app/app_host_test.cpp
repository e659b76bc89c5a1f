// The standalone host against a fake device layer: slicing, MIDI hand-over, device choice, settings
// rewriting, and the start-up and shut-down orders.
#include "HostFixture.h"
#include "SliceLoop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace vqtest;
using iplug::AppHostOptions;
using iplug::IPlugAPPHost;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace
{

// Records the order of drain and render calls as strings so that a whole sequence can be compared
// at once, and writes a running frame number into every channel.
class RecordingTarget : public iplug::SliceTarget
{
public:
  // Holds "drain" for each BeforeSlice and the slice length in decimal for each RenderSlice, in
  // call order.
  std::vector<std::string> events;
  // Keeps counting across slices, so frame i of the whole device buffer holds i on channel 0 and
  // 1000 + i on channel 1 only if every slice was written at the right offset.
  int counter = 0;
  void BeforeSlice() override { events.push_back("drain"); }
  void RenderSlice(double** outputs, int nChannels, int nFrames) override
  {
    events.push_back(std::to_string(nFrames));
    // Numbers each frame, so the test sees every slice land where it belongs.
    for (int i = 0; i < nFrames; ++i, ++counter)
      for (int ch = 0; ch < nChannels; ++ch)
        outputs[ch][i] = counter + 1000.0 * ch;
  }
};

} // namespace

// Each case gives a device buffer length and the calls expected from it: 150 frames become 64, 64
// and 22, each slice preceded by a drain, and 0 frames produce no call at all.
TEST(AppSliceLoop, SplitsDeviceBuffersIntoSlicesOf64WithMidiDrainedBeforeEach)
{
  struct Case
  {
    int frames;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {150, {"drain", "64", "drain", "64", "drain", "22"}},
      {0, {}},
      {1, {"drain", "1"}},
      {64, {"drain", "64"}},
      {65, {"drain", "64", "drain", "1"}},
      {128, {"drain", "64", "drain", "64"}},
  };
  for (const Case& c : cases)
  {
    RecordingTarget target;
    // Filled with -1 so that a frame the slicing skipped fails the value check below.
    std::vector<double> left(static_cast<size_t>(c.frames), -1.0), right(left);
    double* outputs[] = {left.data(), right.data()};
    // Sized to exactly one slice.
    double scratch[iplug::kAppSliceFrames];
    // Arguments in order: the target, its channel count, the device outputs, the device channel
    // count, the frame count and the scratch buffer.
    iplug::ProcessInSlices(target, 2, outputs, 2, c.frames, scratch);
    EXPECT_EQ(target.events, c.events) << c.frames << " frames";
    for (int i = 0; i < c.frames; ++i)
    {
      // ASSERT stops at the first wrong frame, so one misplaced slice does not print hundreds of
      // failures.
      ASSERT_EQ(left[static_cast<size_t>(i)], i) << "frame " << i << " of " << c.frames;
      ASSERT_EQ(right[static_cast<size_t>(i)], 1000.0 + i) << "frame " << i << " of " << c.frames;
    }
  }
}

TEST(AppSliceLoop, MatchesTargetChannelsToDeviceChannels)
{
  // A mono device still gives a stereo plug-in two arrays; a device with more channels gets silence there.
  RecordingTarget mono;
  std::vector<double> only(100, -1.0);
  double* monoOut[] = {only.data()};
  double scratch[iplug::kAppSliceFrames];
  // Two target channels onto one device output: channel 0 still lands in the device array, so
  // frame 99 holds 99.
  iplug::ProcessInSlices(mono, 2, monoOut, 1, 100, scratch);
  EXPECT_EQ(only[99], 99.0);

  RecordingTarget wide;
  std::vector<std::vector<double>> chans(3, std::vector<double>(70, -1.0));
  double* wideOut[] = {chans[0].data(), chans[1].data(), chans[2].data()};
  // Three device channels and a stereo target: the second device channel gets 1000 + 69 at frame
  // 69, and the third, filled with -1 beforehand, must come back as zeros.
  iplug::ProcessInSlices(wide, 2, wideOut, 3, 70, scratch);
  EXPECT_EQ(chans[1][69], 1069.0);
  EXPECT_EQ(chans[2], std::vector<double>(70, 0.0));
}

TEST_F(HostFixture, StartsUpInOrderAndShutsDownInReverseWithThePluginLast)
{
  // The JACK driver is threaded here, so buffers keep arriving while the test waits below without
  // calling Deliver.
  FakeDriverSetup& jack = devices.drivers["jack"];
  jack.threaded = true;
  jack.openedFrames = 256;
  WriteAll(settings,
           "[audio]\ndriver=jack\ndevice=system\nsamplerate=48000\nbuffersize=256\n[midi]\nin=keys\nout="
           "synth\n");
  devices.midiSources = {"keys"};
  devices.midiDestinations = {"synth"};
  // The expected order opens MIDI before the plug-in is activated and the stream opened, and tells
  // the plug-in 64 frames although the device opened 256, since the plug-in is always fed in
  // slices.
  Start();
  EXPECT_THAT(log.Calls(),
              ElementsAre("plugin:create", "plugin:host standalone", "audio:driver jack", "midi-in:create",
                          "midi-in:open 'keys' as Product", "midi-in:handler", "midi-out:create",
                          "midi-out:open 'synth' as Product", "plugin:announce", "plugin:activate",
                          "audio:open jack 0 ch2 48000 256", "plugin:setup 48000 64", "audio:start"));
  EXPECT_TRUE(host->AudioRunning());
  // The history pointer is kept so it can still be read after Shutdown.
  auto history = devices.lastHistory;
  // Waits for three buffers, so the stream is truly playing when the shutdown begins.
  while (history->Buffers().size() < 3)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // Clears the start-up calls so that only the shutdown order is compared.
  log.Clear();
  host->Shutdown();
  // The reverse order: the stream is aborted and closed first, MIDI input is cancelled before it
  // is closed, objects are deleted afterwards and the plug-in comes last.
  EXPECT_THAT(log.Calls(),
              ElementsAre("audio:abort", "audio:close", "midi-in:cancel", "midi-in:close", "midi-out:close",
                          "midi-in:delete", "midi-out:delete", "audio:delete", "plugin:delete"));

  // The stream answered the ending flag before it was aborted: its last buffer ends in silence.
  EXPECT_EQ(history->Buffers().back()[0].back(), 0.0);
}

TEST_F(HostFixture, DeliversOneFadedLastBufferThenSilence)
{
  devices.drivers["jack"].openedFrames = 100;
  devices.drivers["jack"].threaded = true;
  Start();
  while (devices.lastHistory->Buffers().size() < 3)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  host->Shutdown();
  const auto history = devices.lastHistory->Buffers();
  // Full-level buffers start with 1.0; the first buffer that does not is the faded one.
  size_t faded = 0;
  for (size_t b = 0; b < history.size(); ++b)
  {
    const auto& left = history[b][0];
    if (left.front() == 1.0) continue;
    faded = b;
    break;
  }
  // Greater than zero also proves at least one unfaded buffer played before the fade.
  ASSERT_GT(faded, 0u);
  for (int ch = 0; ch < 2; ++ch)
  {
    const auto& buffer = history[faded][static_cast<size_t>(ch)];
    // Over 100 frames the fade reaches 1 - (i + 1) / 100: frame 0 gives 0.99, frame 49 gives 0.5
    // and frame 99 gives 0.
    EXPECT_DOUBLE_EQ(buffer[0], 0.99);
    EXPECT_DOUBLE_EQ(buffer[49], 0.5);
    EXPECT_EQ(buffer[99], 0.0);
    // Strictly falling from one frame to the next, with no step held flat.
    for (size_t i = 1; i < buffer.size(); ++i)
      ASSERT_LT(buffer[i], buffer[i - 1]);
  }
  // Every buffer after the faded one is silent.
  for (size_t b = faded + 1; b < history.size(); ++b)
    EXPECT_EQ(history[b][0], std::vector<double>(100, 0.0)) << "buffer " << b;
}

TEST_F(HostFixture, ShutdownWaitForTheLastBufferIsBounded)
{
  devices.drivers["jack"].threaded = true;
  devices.drivers["jack"].stalls = true;
  Start(std::chrono::milliseconds(1000));
  // From here on the stalled driver delivers no buffer, so no faded last buffer can arrive.
  devices.lastDriver->Stall();
  const auto start = std::chrono::steady_clock::now();
  log.Clear();
  host->Shutdown();
  const auto took = std::chrono::steady_clock::now() - start;
  // With a 1000 ms wait given to Start, the shutdown takes at least about that long and still
  // finishes, well within 3000 ms.
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::milliseconds(3000));
  // Even without a last buffer, the stream is aborted first and the plug-in is deleted last.
  EXPECT_EQ(log.Calls().front(), "audio:abort");
  EXPECT_EQ(log.Calls().back(), "plugin:delete");
}

TEST_F(HostFixture, DrainsQueuedMidiBeforeEachSliceWithALimitOf32)
{
  devices.drivers["jack"].openedFrames = 150;
  Start(std::chrono::milliseconds(10));
  FakeMidiInput* midi = devices.lastMidiIn;
  ASSERT_NE(midi, nullptr);
  midi->Send({0x90, 36, 100});
  midi->Send({0x80, 36, 0});
  midi->Send({0xF0, 1, 2, 3, 0xF7}); // system exclusive takes its own queue
  // This byte produces no log entry: only the two note messages and the system exclusive one reach
  // the plug-in.
  midi->Send({0x40});                // a stray data byte
  devices.lastDriver->Deliver();
  // All four messages were queued before the buffer, so they all precede the first slice and none
  // falls between slices.
  EXPECT_THAT(audioLog.Calls(),
              ElementsAre("midi 90 36 100", "midi 80 36 0", "sysex 5 3", "slice 64", "slice 64", "slice 22"));

  // Messages arriving between slices wait for the next slice, never the middle of one.
  audioLog.Clear();
  // 40 messages for a queue of 32: numbers 0 to 31 are kept and 32 to 39 are dropped.
  for (int i = 0; i < 40; ++i)
    midi->Send({0x99, static_cast<unsigned char>(i), 1});
  // 64 frames make exactly one slice, so the count is 32 messages plus one slice call, 33 in all.
  devices.lastDriver->Deliver(64);
  const auto calls = audioLog.Calls();
  ASSERT_EQ(calls.size(), 33u) << "a full queue drops what does not fit";
  EXPECT_EQ(calls[31], "midi 99 31 1");
  EXPECT_EQ(calls[32], "slice 64");
}

TEST_F(HostFixture, QueuesUpToFourSystemExclusiveMessagesOfAtMost512Bytes)
{
  Start(std::chrono::milliseconds(10));
  FakeMidiInput* midi = devices.lastMidiIn;
  ASSERT_NE(midi, nullptr);
  std::vector<unsigned char> longest(512, 0x11), tooLong(513, 0x22);
  // Both start with F0 and end with F7, so the only difference between them is length.
  longest.front() = tooLong.front() = 0xF0;
  longest.back() = tooLong.back() = 0xF7;
  midi->Send(tooLong); // dropped whole rather than cut
  midi->Send(longest);
  for (unsigned char i = 0; i < 5; ++i)
    midi->Send({0xF0, 0x7D, i, 0xF7});
  devices.lastDriver->Deliver(64);
  // The 512-byte message and the first three short ones fill the four places; the short messages
  // numbered 3 and 4 are dropped.
  EXPECT_THAT(audioLog.Calls(),
              ElementsAre("sysex 512 17", "sysex 4 0", "sysex 4 1", "sysex 4 2", "slice 64"));
}

TEST_F(HostFixture, ChoosesDriverDeviceAndRateAndRewritesSettingsOnlyWhenNeeded)
{
  struct Case
  {
    const char* name;
    // An empty text means no file is written before the start, and the host runs without one.
    std::string settingsText; // empty: no file
    bool jackAnswers;
    std::vector<std::string> expectedCalls; // the audio calls of the start
    bool rewritten;
    std::string expectedDevice; // in the file afterwards
  };
  // The cases are: no file, which falls back to pulse at 44100 when JACK has no device; a rate of
  // 96000 that the device lacks, which opens at its own 48000 without a rewrite; a missing device,
  // which is replaced by the default "system" while the unknown key stays; and driver=asio, which
  // is treated as automatic and leaves the file alone.
  const Case cases[] = {
      {"no file, JACK answers", "", true, {"audio:driver jack", "audio:open jack 0 ch2 48000 512"}, true, ""},
      {"no file, no JACK",
       "",
       false,
       {"audio:driver jack", "audio:driver pulse", "audio:open pulse 0 ch2 44100 512"},
       true,
       ""},
      {"named driver and device",
       "[audio]\ndriver=pulse\ndevice=PulseAudio\nsamplerate=48000\n",
       true,
       {"audio:driver pulse", "audio:open pulse 0 ch2 48000 512"},
       false,
       "PulseAudio"},
      {"rate the device lacks",
       "[audio]\ndriver=jack\nsamplerate=96000\nbuffersize=64\n",
       true,
       {"audio:driver jack", "audio:open jack 0 ch2 48000 64"},
       false,
       ""},
      {"missing device replaced by default",
       "[audio]\ndriver=jack\ndevice=gone\nmine=1\n",
       true,
       {"audio:driver jack", "audio:open jack 0 ch2 48000 512"},
       true,
       "system"},
      {"unknown driver means automatic",
       "[audio]\ndriver=asio\n",
       true,
       {"audio:driver jack", "audio:open jack 0 ch2 48000 512"},
       false,
       ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    // The whole folder is removed, so no case sees a file written by the case before it.
    std::filesystem::remove_all(settings.parent_path());
    if (!c.settingsText.empty()) WriteAll(settings, c.settingsText);
    // An empty device list for JACK is what makes the start fall back to pulse.
    devices.drivers["jack"].devices = c.jackAnswers ? std::vector{Device(0, "system", true, {48000})}
                                                    : std::vector<iplug::AudioDeviceInfo>{};
    log.Clear();
    Start(std::chrono::milliseconds(10));
    std::vector<std::string> audioCalls;
    for (const auto& call : log.Calls())
      if (call.rfind("audio:driver", 0) == 0 || call.rfind("audio:open", 0) == 0) audioCalls.push_back(call);
    EXPECT_EQ(audioCalls, c.expectedCalls);
    EXPECT_TRUE(host->AudioRunning());
    EXPECT_TRUE(messages.empty());
    // The host is destroyed before the file is read.
    host.reset();

    // A settings file exists after every case, including those that started without one.
    ASSERT_TRUE(std::filesystem::exists(settings));
    const std::string after = ReadAll(settings);
    if (!c.rewritten)
    {
      // Where no rewrite is expected, the file must match byte for byte, comments and order
      // included.
      EXPECT_EQ(after, c.settingsText);
    }
    iplug::SettingsFile file;
    file.Parse(after);
    EXPECT_EQ(file.Get("audio", "device").value_or(""), c.expectedDevice);
    if (c.settingsText.find("mine=1") != std::string::npos)
    {
      // A rewrite keeps keys the host does not know.
      EXPECT_EQ(file.Get("audio", "mine"), "1") << after;
    }
  }
}

TEST_F(HostFixture, WarnsAboutUnusableSettingsOnStandardErrorAndKeepsTheFile)
{
  const std::string text = "[audio]\ndriver=jackk\nsamplerate=48k\nbuffersize=100000\nmine=1\n";
  WriteAll(settings, text);
  testing::internal::CaptureStderr();
  Start(std::chrono::milliseconds(10));
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string prefix = "Product: " + settings.string() + ": [audio] ";
  EXPECT_THAT(err, testing::HasSubstr(prefix + "driver=jackk: not a driver"));
  EXPECT_THAT(
      err,
      testing::HasSubstr(
          prefix + "samplerate=48k: not a whole number from 8000 to 768000; using the device's own rate"));
  EXPECT_THAT(
      err, testing::HasSubstr(prefix + "buffersize=100000: not a whole number from 16 to 8192; using 512"));
  EXPECT_THAT(err, testing::HasSubstr(prefix + "mine=1: unknown key"));
  // Exactly four lines on standard error: one per unusable key and nothing else.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 4) << err;
  EXPECT_TRUE(host->AudioRunning()) << "the automatic choice plays";
  EXPECT_EQ(ReadAll(settings), text);
}

TEST_F(HostFixture, WithoutADeviceShowsTheSoundcardErrorAndRunsOn)
{
  devices.drivers["jack"].devices.clear();
  devices.drivers["pulse"].devices.clear();
  WriteAll(settings, "[audio]\ndevice=gone\n");
  Start();
  EXPECT_THAT(messages, ElementsAre("Error: Please check your soundcard settings in Preferences"));
  EXPECT_FALSE(host->AudioRunning());
  // No device was found to write in place of "gone", so the file keeps its original text.
  EXPECT_EQ(ReadAll(settings), "[audio]\ndevice=gone\n") << "nothing to replace the device with";
  host->Shutdown();
  EXPECT_EQ(log.Calls().back(), "plugin:delete");
}

TEST_F(HostFixture, AStreamThatFailsToOpenLeavesTheProgramRunningWithoutAMessage)
{
  devices.drivers["jack"].openFails = true;
  Start();
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(host->AudioRunning());
  for (const auto& call : log.Calls())
    EXPECT_NE(call, "audio:start");
  host->Shutdown();
  EXPECT_EQ(log.Calls().back(), "plugin:delete");
}

TEST_F(HostFixture, AnUnreadableSettingsFileIsNeverOverwritten)
{
  // A folder at the file's path makes the settings unreadable; the host still plays, and the
  // folder is not replaced with a file.
  std::filesystem::create_directories(settings); // a folder where the file should be
  devices.drivers["jack"].devices = {Device(0, "other", true)};
  Start(std::chrono::milliseconds(10));
  EXPECT_TRUE(host->AudioRunning());
  EXPECT_TRUE(std::filesystem::is_directory(settings));
}

TEST(AppDeviceNames, FindsPortsByExactNameFirstThenByPrefix)
{
  // Entry 1 begins with "Keys" and entry 2 is exactly "Keys"; the cases show that an exact match
  // wins over an earlier prefix match, and that a prefix match ignores the trailing port numbers.
  const std::vector<std::string> ports = {"Midi Through:Midi Through Port-0 14:0", "Keys:Keys MIDI 1 20:0",
                                          "Keys", "vqnotes:out"};
  struct Case
  {
    const char* wanted;
    std::optional<size_t> index;
  };
  const Case cases[] = {
      {"Keys", 2},             // exact beats the earlier prefix match
      {"Keys:Keys MIDI 1", 1}, // ALSA numbers left off
      {"vqnotes:out", 3},
      {"", std::nullopt},     // no name: nothing to connect
      {"keys", std::nullopt}, // names are case-sensitive
      {"Keys:Keys MIDI 2", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(iplug::FindPortByName(ports, c.wanted), c.index) << c.wanted;
}
