// The standalone host on a real JACK dummy server, its MIDI from a JACK sequencer in another process: every
// note reaches the plug-in at the frame it was sent at, however many come in one period, at start and once
// the server has come back.
#include "IPlugAPPHost.h"
#include "JackLayerFixture.h"

#include <array>
#include <map>

namespace
{

constexpr int kPeriod = 256;
const std::string kProgram = "vqhost";

// Writes down each note-on it is handed with its frame, counted from the first frame it rendered.
class NoteFramePlugin final : public AppPlugin
{
public:
  struct Note
  {
    int note;
    uint64_t frame;
    bool timed; // handed over inside the cycle, at an offset in the slice
  };

  void SetHostName(const char*) override {}
  void AnnounceAllParams() override {}
  void SetProcessingActive(bool) override {}
  void SetProcessingSetup(double, int) override {}
  int NumOutputChannels() const override { return 2; }
  void ProcessMidi(const AppMidiMessage& msg) override
  {
    if ((msg.status & 0xF0) == 0x90 && msg.data2 > 0) Add({msg.data1, mRendered, false});
  }
  void ProcessSysEx(const SysExData&) override {}
  void ProcessSlice(double** outputs, int nFrames, const MidiMessage* midi, int nMidi) override
  {
    for (int i = 0; i < nMidi; ++i)
      if (midi[i].StatusKind() == 0x9 && midi[i].mData2 > 0)
        Add({midi[i].mData1, mRendered + static_cast<uint64_t>(midi[i].mOffset), true});
    for (int ch = 0; ch < 2; ++ch)
      std::fill(outputs[ch], outputs[ch] + nFrames, 0.0);
    mRendered += static_cast<uint64_t>(nFrames);
  }

  // The notes written down since the last call. [test thread]
  std::vector<Note> Take()
  {
    const int count = mCount.load(std::memory_order_acquire);
    std::vector<Note> notes(mNotes.begin() + mTaken, mNotes.begin() + count);
    mTaken = count;
    return notes;
  }
  int Count() const { return mCount.load(std::memory_order_acquire) - mTaken; }

private:
  // [audio-thread]
  void Add(const Note& note)
  {
    const int count = mCount.load(std::memory_order_relaxed);
    if (count == static_cast<int>(mNotes.size())) return;
    mNotes[static_cast<size_t>(count)] = note;
    mCount.store(count + 1, std::memory_order_release);
  }

  uint64_t mRendered = 0;
  std::array<Note, 1 << 16> mNotes{};
  std::atomic<int> mCount{0};
  int mTaken = 0;
};

class JackHostFixture : public JackLayerFixture
{
protected:
  void TearDown() override
  {
    StopSequencer();
    mHost.reset();
    mDevices.reset();
    JackLayerFixture::TearDown();
  }

  // `settings`: the settings file's text, none when empty. `watchInterval`: the watcher's round, whose
  // length shows whether something was acted on at the server's notice or only at the next round.
  bool StartHost(const std::string& settings = "",
                 std::chrono::milliseconds watchInterval = std::chrono::milliseconds(100))
  {
    mDevices = MakeRtDeviceLayer(kProgram);
    AppHostOptions options;
    options.productName = kProgram;
    options.watchInterval = watchInterval;
    if (!settings.empty())
    {
      const std::string path = testing::TempDir() + "vq-jack-host-" + std::to_string(getpid()) + ".ini";
      FILE* file = std::fopen(path.c_str(), "w");
      if (file == nullptr) return false;
      std::fputs(settings.c_str(), file);
      std::fclose(file);
      options.settingsPath = path;
    }
    mHost = std::make_unique<IPlugAPPHost>(*mDevices, options,
                                           [this](IPlugAPPHost&)
                                           {
                                             auto plugin = std::make_unique<NoteFramePlugin>();
                                             mPlugin = plugin.get();
                                             return plugin;
                                           });
    return mHost->Init() && mHost->AudioRunning() && mHost->DriverName() == "jack";
  }

  // jack_midiseq "vqseq" looping over one period, its notes at the frames given (note 60 + its index, or as
  // given), connected to the program's MIDI input.
  bool StartSequencer(const std::vector<std::pair<int, int>>& framesAndNotes)
  {
    std::vector<std::string> args = {"jack_midiseq", "vqseq", std::to_string(kPeriod)};
    for (const auto& [frame, note] : framesAndNotes)
    {
      args.push_back(std::to_string(frame));
      args.push_back(std::to_string(note));
      args.push_back("1");
    }
    mSequencer = Spawn(args);
    const std::string input = kProgram + ":" + kProgram;
    return mSequencer > 0 &&
           WaitUntil([] { return std::system("timeout 5 jack_lsp 2>/dev/null | grep -qx vqseq:out") == 0; },
                     std::chrono::seconds(5)) &&
           WaitUntil(
               [&] {
                 return std::system(("timeout 5 jack_lsp 2>/dev/null | grep -qxF '" + input + "'").c_str()) ==
                        0;
               },
               std::chrono::seconds(5)) &&
           std::system(("timeout 5 jack_connect vqseq:out '" + input + "'").c_str()) == 0;
  }

  void StopSequencer()
  {
    if (mSequencer <= 0) return;
    kill(mSequencer, SIGTERM);
    waitpid(mSequencer, nullptr, 0);
    mSequencer = -1;
  }

  // Waits for `periods` whole periods of the sequencer's notes, past the first few (the connection takes
  // effect at a cycle's start), and gives them by note.
  std::map<int, std::vector<NoteFramePlugin::Note>> NotesOver(int notesPerPeriod, int periods)
  {
    EXPECT_TRUE(WaitUntil([&] { return mPlugin->Count() >= 2 * notesPerPeriod; }, std::chrono::seconds(5)));
    mPlugin->Take();
    EXPECT_TRUE(
        WaitUntil([&] { return mPlugin->Count() >= periods * notesPerPeriod; }, std::chrono::seconds(10)));
    std::map<int, std::vector<NoteFramePlugin::Note>> byNote;
    for (const auto& note : mPlugin->Take())
      byNote[note.note].push_back(note);
    return byNote;
  }

  std::unique_ptr<DeviceLayer> mDevices;
  std::unique_ptr<IPlugAPPHost> mHost;
  NoteFramePlugin* mPlugin = nullptr;
  pid_t mSequencer = -1;
};

#define START_HOST_OR_SKIP()                                                                                 \
  START_SERVER_OR_SKIP(kPeriod);                                                                             \
  ASSERT_TRUE(StartHost()) << "the host does not play on the JACK server";                                   \
  if (std::system(                                                                                           \
          ("timeout 5 jack_lsp 2>/dev/null | grep -qxF '" + kProgram + ":" + kProgram + "'").c_str()) != 0)  \
  GTEST_SKIP() << "the MIDI input is not on JACK here (an ALSA sequencer exists)"

// Notes at frames 0, 64, 128, 200 and 255 of every period sound at those frames of the period rendered, each
// in the slice that holds it.
void ExpectAtTheirFrames(const std::map<int, std::vector<NoteFramePlugin::Note>>& byNote,
                         const std::vector<std::pair<int, int>>& sent, const std::string& when)
{
  for (const auto& [frame, note] : sent)
  {
    const auto found = byNote.find(note);
    ASSERT_NE(found, byNote.end()) << when << ": note " << note << " never arrived";
    for (const NoteFramePlugin::Note& heard : found->second)
    {
      EXPECT_TRUE(heard.timed) << when << ": note " << note << " took the queue";
      EXPECT_EQ(static_cast<int>(heard.frame % kPeriod), frame)
          << when << ": note " << note << " sent at frame " << frame << " of its period";
    }
  }
}

const std::vector<std::pair<int, int>> kSpread = {{0, 60}, {64, 61}, {128, 62}, {200, 63}, {255, 64}};

TEST_F(JackHostFixture, NotesPlayAtTheFrameTheyWereSentAtAndAgainAfterTheServerReturns)
{
  START_HOST_OR_SKIP();
  ASSERT_TRUE(StartSequencer(kSpread));
  ExpectAtTheirFrames(NotesOver(5, 20), kSpread, "at start");

  StopSequencer();
  StopServer();
  ASSERT_TRUE(WaitUntil([&] { return !mHost->AudioRunning(); }, std::chrono::seconds(5)));
  ASSERT_TRUE(StartServer(kPeriod));
  ASSERT_TRUE(WaitUntil([&] { return mHost->AudioRunning(); }, std::chrono::seconds(10)))
      << "the host did not come back: " << mHost->AudioError();
  ASSERT_TRUE(StartSequencer(kSpread));
  ExpectAtTheirFrames(NotesOver(5, 20), kSpread, "after the server returned");
}

TEST_F(JackHostFixture, EveryMessageOfACrowdedPeriodArrives)
{
  START_HOST_OR_SKIP();
  // 48 notes on frames 0 to 47 (96 messages with their note-offs), then one at frame 200: more than the
  // queue between threads holds.
  std::vector<std::pair<int, int>> crowd;
  for (int i = 0; i < 48; ++i)
    crowd.push_back({i, 20 + i});
  crowd.push_back({200, 100});
  ASSERT_TRUE(StartSequencer(crowd));
  const auto byNote = NotesOver(49, 10);
  ASSERT_EQ(byNote.size(), crowd.size()) << "some notes never arrived";
  const size_t periods = byNote.at(100).size();
  for (const auto& [note, heard] : byNote)
    EXPECT_EQ(heard.size(), periods) << "note " << note << " was dropped in some periods";
  ExpectAtTheirFrames(byNote, crowd, "crowded");
}

// Ports that go and come back faster than the watcher looks: a JACK client owning the device's inputs, or
// the MIDI source the settings name, closed and opened again at once (its ports maybe listed a while before
// it is active, when nothing can be connected to them). The server drops the connections with the ports, so
// only its notices show the program that anything happened; the watcher's round is made long here, so that
// what is connected again within a second was connected at the notice.
constexpr auto kLongRound = std::chrono::seconds(10);
const std::string kDevice = "vqdev";
const std::string kSource = "vqsrc";

class JackFollowFixture : public JackHostFixture
{
protected:
  // ROUNDS=N in the environment for the many-round figures by hand; 3 by default.
  static int Rounds()
  {
    const char* rounds = std::getenv("ROUNDS");
    return rounds != nullptr && std::atoi(rounds) > 0 ? std::atoi(rounds) : 3;
  }

  void TearDown() override
  {
    Stop(mClient);
    JackHostFixture::TearDown();
  }

  bool DeviceConnected()
  {
    return ListedConnected(kProgram + ":outport 0", kDevice + ":playback_1") &&
           ListedConnected(kProgram + ":outport 1", kDevice + ":playback_2");
  }
  bool SourceConnected() { return ListedConnected(kSource + ":out", kProgram + ":" + kProgram); }
  // Note-ons of the source reach the plug-in from now on.
  bool NotesArrive()
  {
    mPlugin->Take();
    return WaitUntil([&] { return mPlugin->Count() >= 2; }, std::chrono::seconds(3));
  }

  pid_t mClient = -1;
};

TEST_F(JackFollowFixture, TheDevicesPortsGoneAndBackAtOnceAreConnectedAgain)
{
  START_SERVER_OR_SKIP(kPeriod);
  for (int inactiveMs : {0, 300})
  {
    SCOPED_TRACE("the device's client active " + std::to_string(inactiveMs) + " ms after its ports");
    Stop(mClient);
    mHost.reset();
    mClient = SpawnTestClient({kDevice, "audio-in", "2", std::to_string(inactiveMs)});
    ASSERT_TRUE(WaitUntil([&] { return Listed(kDevice + ":playback_2"); }, std::chrono::seconds(5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(inactiveMs + 100)); // active by now
    ASSERT_TRUE(StartHost("[audio]\ndriver=jack\ndevice=" + kDevice + "\n", kLongRound));
    ASSERT_EQ(mHost->DeviceName(), kDevice);
    ASSERT_TRUE(WaitUntil([&] { return DeviceConnected(); }, std::chrono::seconds(5)));
    for (int round = 1; round <= Rounds(); ++round)
    {
      const unsigned changes = mHost->DeviceChanges();
      kill(mClient, SIGUSR1);
      EXPECT_TRUE(WaitUntil([&] { return mHost->DeviceChanges() != changes && DeviceConnected(); },
                            std::chrono::milliseconds(1500 + inactiveMs)))
          << "round " << round << ": not connected again";
      EXPECT_TRUE(mHost->AudioRunning());
      EXPECT_EQ(mHost->AudioWarning(), "");
    }
  }
}

TEST_F(JackFollowFixture, TheNamedMidiSourceIsConnectedWheneverItIsThere)
{
  struct Case
  {
    const char* what;
    int inactiveMs;
    bool startedLater; // after the program, else before it and then closed and opened again at once
  };
  for (const Case& c :
       {Case{"appears, listed before it is active", 400, true}, Case{"goes and comes back at once", 0, false},
        Case{"goes and comes back, listed before it is active", 400, false}})
  {
    SCOPED_TRACE(c.what);
    Stop(mClient);
    mHost.reset();
    StopServer();
    START_SERVER_OR_SKIP(kPeriod);
    if (!c.startedLater)
    {
      mClient = SpawnTestClient({kSource, "midi-out", std::to_string(c.inactiveMs)});
      ASSERT_TRUE(
          WaitUntil([&] { return SourceConnected() || Listed(kSource + ":out"); }, std::chrono::seconds(5)));
      std::this_thread::sleep_for(std::chrono::milliseconds(c.inactiveMs + 100));
    }
    ASSERT_TRUE(StartHost("[audio]\ndriver=jack\n[midi]\nin=" + kSource + ":out\n", kLongRound));
    if (!Listed(kProgram + ":" + kProgram)) GTEST_SKIP() << "the MIDI input is not on JACK here";
    if (c.startedLater)
      mClient = SpawnTestClient({kSource, "midi-out", std::to_string(c.inactiveMs)});
    else
    {
      ASSERT_TRUE(WaitUntil([&] { return SourceConnected(); }, std::chrono::seconds(2)));
      kill(mClient, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(WaitUntil([&] { return SourceConnected(); }, std::chrono::milliseconds(1500 + c.inactiveMs)))
        << "not connected";
    EXPECT_TRUE(NotesArrive()) << "its notes do not arrive";
  }
}

TEST_F(JackFollowFixture, ASourceStartedAsAKilledServerReturnsIsConnected)
{
  START_SERVER_OR_SKIP(kPeriod);
  ASSERT_TRUE(StartHost("[audio]\ndriver=jack\n[midi]\nin=" + kSource + ":out\n"));
  if (!Listed(kProgram + ":" + kProgram)) GTEST_SKIP() << "the MIDI input is not on JACK here";
  for (int round = 1; round <= 2; ++round)
  {
    SCOPED_TRACE("round " + std::to_string(round));
    Stop(mClient);
    StopServer(SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return !mHost->AudioRunning(); }, std::chrono::seconds(5)));
    ASSERT_TRUE(StartServer(kPeriod));
    // Its port is listed while the program comes back, but cannot be connected for a while.
    mClient = SpawnTestClient({kSource, "midi-out", "500"});
    ASSERT_TRUE(WaitUntil([&] { return mHost->AudioRunning(); }, std::chrono::seconds(10)))
        << "the host did not come back: " << mHost->AudioError();
    ASSERT_TRUE(WaitUntil([&] { return Listed(kSource + ":out"); }, std::chrono::seconds(10)));
    EXPECT_TRUE(WaitUntil([&] { return SourceConnected(); }, std::chrono::seconds(3))) << "not connected";
    EXPECT_TRUE(NotesArrive()) << "its notes do not arrive";
  }
}

} // namespace
