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

  bool StartHost()
  {
    mDevices = MakeRtDeviceLayer(kProgram);
    AppHostOptions options;
    options.productName = kProgram;
    options.watchInterval = std::chrono::milliseconds(100);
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

} // namespace
