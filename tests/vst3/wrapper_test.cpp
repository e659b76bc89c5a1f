// The VST3 wrapper around a small recording plug-in: how host notes, automation and MIDI-mapping parameters
// reach the plug-in, how blocks are cut for 32-bit hosts, and what the plug-in tells the host.
#include "IPlugVST3.h"
#include "Vst3HostObjects.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{

using namespace vst3;
using iplug::IPlugVST3;
using iplug::MidiMessage;

// One OnParamChange call: the index, the source, the sample offset and the parameter's value read
// at the moment of the call.
struct ParamCall
{
  int idx;
  iplug::ParamSource source;
  int offset;
  double value;
};

// A plug-in that records every MIDI message, parameter change and rendered block size, plus the
// interleaving of changes and messages, for the tests to inspect.
class RecordingPlugin : public iplug::IPlugProcessor
{
public:
  static iplug::PluginConfiguration Config()
  {
    iplug::PluginConfiguration c;
    // Three parameters: a continuous gain, a three-value enumeration, and an integer slot that
    // hosts cannot automate.
    c.nParams = 3;
    c.nPresets = 0;
    c.channelIOStr = "0-2";
    c.pluginName = "Recorder";
    c.plugDoesMidiIn = true;
    c.plugType = 1;
    return c;
  }

  RecordingPlugin(bool* destroyed) : IPlugProcessor(Config()), mDestroyed(destroyed)
  {
    // The slot runs 0..100, so a normalized 0.05 becomes 5; the enumeration spans 0..2, so a
    // normalized 1.0 becomes 2 and 0.5 becomes 1.
    GetParam(0)->InitDouble("gain", 0.5, 0.0, 1.0, 0.01, "", 0, "amp");
    GetParam(1)->InitEnum("mode", 0, {"a", "b", "c"}, 0, "amp");
    GetParam(2)->InitInt("slot", 0, 0, 100, "preset", iplug::IParam::kFlagCannotAutomate);
    // Capacity is reserved before any processing for the volumes of records the tests produce.
    midi.reserve(4096);
    params.reserve(8192);
    blocks.reserve(256);
    order.reserve(16384);
  }
  // Sets the flag handed in at construction, so a test can see that the wrapper's last release
  // deleted the plug-in.
  ~RecordingPlugin() override
  {
    if (mDestroyed) *mDestroyed = true;
  }

  void HandleMidiMessage(const MidiMessage& msg) override
  {
    midi.push_back(msg);
    order.push_back('m');
  }
  void OnParamChange(int idx, iplug::ParamSource source, int offset) override
  {
    // The value is read at the call, so a test sees what the plug-in saw at that offset rather
    // than the block's final value.
    params.push_back({idx, source, offset, GetParam(idx)->Value()});
    order.push_back('p');
  }
  // Writes 0.25 to the left output and 0.5 to the right, so a non-zero first sample shows that
  // rendering reached the host's buffers.
  void RenderBlock(double**, double** outputs, int nFrames) override
  {
    blocks.push_back(nFrames);
    for (int ch = 0; ch < NOutChansConnected(); ++ch)
      if (outputs[ch])
        for (int i = 0; i < nFrames; ++i)
          outputs[ch][i] = 0.25 * (ch + 1);
  }

  std::vector<MidiMessage> midi;
  std::vector<ParamCall> params;
  std::vector<int> blocks;
  std::vector<char> order; // 'p' for each OnParamChange, 'm' for each MIDI message, as they came

private:
  bool* mDestroyed;
};

// Each test gets a wrapper that owns a fresh RecordingPlugin; plug is a raw pointer into it, valid
// until the wrapper's last release deletes the plug-in.
class WrapperTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    auto plugin = std::make_unique<RecordingPlugin>(&destroyed);
    plug = plugin.get();
    wrapper = new IPlugVST3(std::move(plugin));
    // The shared host object serves first as the host application and then as the component
    // handler, so edits and restart requests land in its records.
    ASSERT_EQ(wrapper->initialize(static_cast<IHostApplication*>(&host)), kResultOk);
    wrapper->setComponentHandler(&host);
  }
  void TearDown() override
  {
    // A test that has already released the wrapper sets it to null, so the wrapper is not
    // terminated or released a second time.
    if (wrapper)
    {
      wrapper->terminate();
      wrapper->release();
    }
  }

  // The recordings are cleared after activation, so the checks see only what processing delivered.
  void Start(int maxBlock, int sampleSize)
  {
    sampleSizeUsed = sampleSize;
    ProcessSetup setup{kRealtime, sampleSize, maxBlock, 48000.0};
    ASSERT_EQ(wrapper->setupProcessing(setup), kResultOk);
    ASSERT_EQ(wrapper->setActive(true), kResultOk);
    plug->midi.clear();
    plug->params.clear();
    plug->blocks.clear();
    plug->order.clear();
  }

  // Builds one output bus of two channels, with 32- or 64-bit pointers according to the sample
  // size given to Start, and runs one process call. It keeps the first sample of each channel; the
  // buffers start at zero, so a 0 there means nothing was rendered.
  tresult Process(int frames, EventList* events, ParameterChangeList* changes)
  {
    std::vector<float> l32(static_cast<size_t>(frames) + 1), r32(static_cast<size_t>(frames) + 1);
    std::vector<double> l64(static_cast<size_t>(frames) + 1), r64(static_cast<size_t>(frames) + 1);
    float* p32[2] = {l32.data(), r32.data()};
    double* p64[2] = {l64.data(), r64.data()};
    AudioBusBuffers out{};
    out.numChannels = 2;
    if (sampleSizeUsed == kSample64)
      out.channelBuffers64 = p64;
    else
      out.channelBuffers32 = p32;
    ProcessData data{};
    data.symbolicSampleSize = sampleSizeUsed;
    data.numSamples = frames;
    data.numOutputs = 1;
    data.outputs = &out;
    data.inputEvents = events;
    data.inputParameterChanges = changes;
    const tresult r = wrapper->process(data);
    lastLeft = sampleSizeUsed == kSample64 ? l64[0] : l32[0];
    lastRight = sampleSizeUsed == kSample64 ? r64[0] : r32[0];
    return r;
  }

  // Keeps only the calls marked kSourceHost, the source that automation arrives with.
  std::vector<ParamCall> HostCalls() const
  {
    std::vector<ParamCall> calls;
    for (const ParamCall& c : plug->params)
      if (c.source == iplug::kSourceHost) calls.push_back(c);
    return calls;
  }

  vqtest::HostContext host;
  bool destroyed = false;
  RecordingPlugin* plug = nullptr;
  IPlugVST3* wrapper = nullptr;
  int sampleSizeUsed = kSample32;
  double lastLeft = 0.0;
  double lastRight = 0.0;
};

TEST_F(WrapperTest, HostNotesBecomeMidiMessages)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case
  {
    bool on;
    int16 channel;
    int16 pitch;
    float velocity;
    int32 offset;
    bool delivered;
    uint8_t status;
    uint8_t velocityByte;
    int32 expectedOffset;
  };
  // Columns: on or off, channel, pitch, velocity, offset, then whether a message arrives, with its
  // status, velocity byte and offset. The byte is velocity times 127, truncated and held to
  // 0..127, with NaN as 0. Status is 0x9n for on and 0x8n for off, with n the channel. A pitch
  // outside 0..127 sends nothing, a negative offset becomes 0, and an off velocity of 0.25 gives
  // 31.75, truncated to 31.
  const Case cases[] = {
      {true, 0, 60, 1.0f, 5, true, 0x90, 127, 5},
      {true, 9, 36, 0.63f, 0, true, 0x99, 80, 0}, // 0.63 * 127 = 80.01, truncated
      {true, 0, 60, 0.5f, 0, true, 0x90, 63, 0},  // 63.5 truncated
      {true, 0, 60, 0.0f, 0, true, 0x90, 0, 0},   // velocity 0 stays a note-on
      {true, 0, 60, nan, 0, true, 0x90, 0, 0},
      {true, 0, 60, 2.0f, 0, true, 0x90, 127, 0},
      {true, 0, 60, -0.5f, 0, true, 0x90, 0, 0},
      {true, 0, 128, 1.0f, 0, false, 0, 0, 0},
      {true, 0, -1, 1.0f, 0, false, 0, 0, 0},
      {true, 2, 50, 1.0f, -7, true, 0x92, 127, 0},
      {false, 3, 61, 0.25f, 9, true, 0x83, 31, 9},
      {false, 0, 200, 0.25f, 9, false, 0, 0, 0},
  };
  Start(64, kSample32);
  for (const Case& c : cases)
  {
    // Cleared for each case, so each case is judged by its own message alone.
    plug->midi.clear();
    EventList events;
    if (c.on)
      events.AddNoteOn(c.offset, c.channel, c.pitch, c.velocity);
    else
      events.AddNoteOff(c.offset, c.channel, c.pitch, c.velocity);
    ASSERT_EQ(Process(64, &events, nullptr), kResultOk);
    SCOPED_TRACE(::testing::Message()
                 << "pitch " << c.pitch << " velocity " << c.velocity << " offset " << c.offset);
    if (!c.delivered)
    {
      EXPECT_TRUE(plug->midi.empty());
      continue;
    }
    ASSERT_EQ(plug->midi.size(), 1u);
    EXPECT_EQ(plug->midi[0].mStatus, c.status);
    EXPECT_EQ(plug->midi[0].mData1, static_cast<uint8_t>(c.pitch));
    EXPECT_EQ(plug->midi[0].mData2, c.velocityByte);
    EXPECT_EQ(plug->midi[0].mOffset, c.expectedOffset);
  }
}

TEST_F(WrapperTest, AutomationReachesThePluginAsHostChangesInOffsetOrder)
{
  Start(64, kSample64);
  // Queues for parameter 0 at offsets 0 and 32 and for parameter 1 at 16, plus the unknown id 77,
  // which must reach nothing.
  ParameterChangeList changes;
  changes.Add(0, 0, 0.1);
  changes.Add(0, 32, 0.9);
  changes.Add(1, 16, 1.0);
  changes.Add(77, 8, 0.3); // no such parameter
  ASSERT_EQ(Process(64, nullptr, &changes), kResultOk);
  const std::vector<ParamCall> calls = HostCalls();
  ASSERT_EQ(calls.size(), 3u);
  // Calls from different queues are merged by offset, 0 then 16 then 32; parameter 1's normalized
  // 1.0 reaches the three-value enumeration as 2.
  const ParamCall expected[] = {
      {0, iplug::kSourceHost, 0, 0.1}, {1, iplug::kSourceHost, 16, 2.0}, {0, iplug::kSourceHost, 32, 0.9}};
  for (size_t i = 0; i < 3; ++i)
  {
    EXPECT_EQ(calls[i].idx, expected[i].idx) << i;
    EXPECT_EQ(calls[i].offset, expected[i].offset) << i;
    EXPECT_DOUBLE_EQ(calls[i].value, expected[i].value) << i;
  }
  // Afterwards, each parameter's normalized value is the last point of its queue.
  EXPECT_DOUBLE_EQ(wrapper->getParamNormalized(0), 0.9);
  EXPECT_DOUBLE_EQ(wrapper->getParamNormalized(1), 1.0);
  EXPECT_EQ(plug->blocks, std::vector<int>{64});
}

TEST_F(WrapperTest, MidiMappingParametersBecomeControllerMessagesOnly)
{
  ParamID id = 0;
  // On bus 0, channel 0, controller 1, aftertouch and pitch bend each map to a parameter id;
  // another channel, another bus or the controller number kCountCtrlNumber gets no mapping.
  ASSERT_EQ(wrapper->getMidiControllerAssignment(0, 0, 1, id), kResultTrue);
  const ParamID modWheel = id;
  ASSERT_EQ(wrapper->getMidiControllerAssignment(0, 0, kAfterTouch, id), kResultTrue);
  const ParamID aftertouch = id;
  ASSERT_EQ(wrapper->getMidiControllerAssignment(0, 0, kPitchBend, id), kResultTrue);
  const ParamID bend = id;
  EXPECT_EQ(wrapper->getMidiControllerAssignment(0, 1, 1, id), kResultFalse);
  EXPECT_EQ(wrapper->getMidiControllerAssignment(1, 0, 1, id), kResultFalse);
  EXPECT_EQ(wrapper->getMidiControllerAssignment(0, 0, kCountCtrlNumber, id), kResultFalse);

  Start(64, kSample32);
  ParameterChangeList changes;
  changes.Add(modWheel, 8, 1.0);
  changes.Add(aftertouch, 4, 0.5);
  changes.Add(bend, 12, 0.5);
  ASSERT_EQ(Process(64, nullptr, &changes), kResultOk);
  ASSERT_EQ(plug->midi.size(), 3u);
  // Messages arrive in offset order. Aftertouch 0.5 gives 63, from 63.5 truncated; mod wheel 1.0
  // gives 127; bend 0.5 gives the 14-bit centre, low byte 0 and high byte 0x40.
  const MidiMessage expected[] = {{4, 0xD0, 63, 0}, {8, 0xB0, 1, 127}, {12, 0xE0, 0x00, 0x40}};
  for (size_t i = 0; i < 3; ++i)
  {
    EXPECT_EQ(plug->midi[i].mOffset, expected[i].mOffset) << i;
    EXPECT_EQ(plug->midi[i].mStatus, expected[i].mStatus) << i;
    EXPECT_EQ(plug->midi[i].mData1, expected[i].mData1) << i;
    EXPECT_EQ(plug->midi[i].mData2, expected[i].mData2) << i;
  }
  // Mapping parameters reach the plug-in only as MIDI, never through OnParamChange, yet the
  // wrapper still reports their last value.
  EXPECT_TRUE(HostCalls().empty());
  EXPECT_DOUBLE_EQ(wrapper->getParamNormalized(modWheel), 1.0);
}

TEST_F(WrapperTest, LongBlocksForA32BitHostAreCutWithEventsInTheirSlices)
{
  // With a maximum block of 64, a 150-frame block is rendered as slices of 64, 64 and 22, and each
  // event's offset is made relative to its slice.
  Start(64, kSample32);
  EventList events;
  events.AddNoteOn(100, 0, 60, 1.0f);
  events.AddNoteOn(10, 0, 61, 1.0f);
  events.AddNoteOn(400, 0, 62, 1.0f); // past the end: last slice
  ParameterChangeList changes;
  changes.Add(0, 70, 0.2);
  ASSERT_EQ(Process(150, &events, &changes), kResultOk);
  // Notes are sorted by offset. The note at 10 stays in the first slice, the one at 100 lands at
  // 36 in the second, and the one at 400, past the end, goes to the last slice at 400 - 128 = 272
  // without clamping. The change at 70 lands at 6 in the second slice.
  EXPECT_EQ(plug->blocks, (std::vector<int>{64, 64, 22}));
  ASSERT_EQ(plug->midi.size(), 3u);
  EXPECT_EQ(plug->midi[0].mData1, 61);
  EXPECT_EQ(plug->midi[0].mOffset, 10);
  EXPECT_EQ(plug->midi[1].mData1, 60);
  EXPECT_EQ(plug->midi[1].mOffset, 36);
  EXPECT_EQ(plug->midi[2].mData1, 62);
  EXPECT_EQ(plug->midi[2].mOffset, 400 - 128);
  const std::vector<ParamCall> calls = HostCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].offset, 6);
  // Sample 0 comes from the first slice, carrying the 0.25 and 0.5 that RenderBlock wrote into the
  // host's float buffers.
  EXPECT_FLOAT_EQ(static_cast<float>(lastLeft), 0.25f);
  EXPECT_FLOAT_EQ(static_cast<float>(lastRight), 0.5f);
}

TEST_F(WrapperTest, FlushWithoutBuffersStillAppliesChanges)
{
  Start(64, kSample32);
  ParameterChangeList changes;
  changes.Add(0, 0, 0.75);
  // A flush, with zero samples and no output bus: the change must still land, and the plug-in
  // receives a zero-frame block.
  ProcessData data{};
  data.symbolicSampleSize = kSample32;
  data.numSamples = 0;
  data.inputParameterChanges = &changes;
  ASSERT_EQ(wrapper->process(data), kResultOk);
  EXPECT_DOUBLE_EQ(wrapper->getParamNormalized(0), 0.75);
  EXPECT_EQ(plug->blocks, std::vector<int>{0});
}

TEST_F(WrapperTest, PluginNotificationsReachTheComponentHandler)
{
  // Editor gestures reach the handler as begin 'b', perform 'p' and end 'e', in that order.
  plug->BeginParamGestureFromEditor(0);
  plug->SetParamFromEditor(0, 0.7);
  plug->EndParamGestureFromEditor(0);
  plug->SetParamFromEditor(1, 0.4); // an enumeration: 0.4 of 0..2 is 0.8, constrained to 1
  const auto edits = host.Edits();
  ASSERT_GE(edits.size(), 4u);
  EXPECT_EQ(edits[0].kind, 'b');
  EXPECT_EQ(edits[1].kind, 'p');
  EXPECT_EQ(edits[1].id, 0u);
  EXPECT_DOUBLE_EQ(edits[1].value, 0.7);
  EXPECT_EQ(edits[2].kind, 'e');
  // The enumeration's constrained value, 1 of 0..2, is reported as normalized 0.5.
  EXPECT_EQ(edits[3].kind, 'p');
  EXPECT_EQ(edits[3].id, 1u);
  EXPECT_DOUBLE_EQ(edits[3].value, 0.5);
  const int before = host.Restarts();
  // Made on the test's own thread, the request reaches the handler at once.
  plug->GetAPIBase()->InformHostOfParamValuesChanged();
  EXPECT_EQ(host.Restarts(), before + 1);
  // Setting through the controller side changes the value but does not reach OnParamChange.
  plug->params.clear();
  EXPECT_EQ(wrapper->setParamNormalized(0, 0.3), kResultOk);
  EXPECT_DOUBLE_EQ(plug->GetParam(0)->Value(), 0.3);
  EXPECT_TRUE(plug->params.empty());
}

// More points than the wrapper's room for one block: each queue keeps an evenly spread share in order, and
// its last point always arrives, for parameters and MIDI-mapping parameters alike, with the notes untouched.
TEST_F(WrapperTest, AutomationBeyondTheBlockRoomKeepsEveryQueuesLastPointInOrder)
{
  // Three queues get a point at each of 8192 frames, far beyond the wrapper's room for one block,
  // and a fourth queue gets one point; the list allows four queues of kFrames points each.
  constexpr int kFrames = 8192;
  ParamID modWheel = 0;
  ASSERT_EQ(wrapper->getMidiControllerAssignment(0, 0, 1, modWheel), kResultTrue);
  for (int sampleSize : {kSample32, kSample64})
  {
    SCOPED_TRACE(sampleSize == kSample64 ? "64-bit" : "32-bit");
    Start(kFrames, sampleSize);
    ParameterChangeList changes(4, kFrames);
    for (int frame = 0; frame < kFrames; ++frame)
    {
      ASSERT_TRUE(changes.Add(0, frame, (frame % 100) / 100.0));
      ASSERT_TRUE(changes.Add(1, frame, (frame % 3) / 2.0));
      ASSERT_TRUE(changes.Add(modWheel, frame, (frame % 128) / 127.0));
    }
    ASSERT_TRUE(changes.Add(2, 4000, 0.05)); // a queue of one point beside the floods
    EventList events;
    events.AddNoteOn(5000, 0, 60, 1.0f);
    events.AddNoteOff(kFrames - 1, 0, 60, 0.0f);
    ASSERT_EQ(Process(kFrames, &events, &changes), kResultOk);

    const std::vector<ParamCall> calls = HostCalls();
    EXPECT_LE(calls.size(), static_cast<size_t>(IPlugVST3::kMaxParamChangesPerBlock));
    for (int idx : {0, 1, 2})
    {
      std::vector<ParamCall> mine;
      for (const ParamCall& c : calls)
        if (c.idx == idx) mine.push_back(c);
      ASSERT_FALSE(mine.empty()) << idx;
      for (size_t i = 1; i < mine.size(); ++i)
        EXPECT_LT(mine[i - 1].offset, mine[i].offset) << idx;
    }
    // Last points: 8191 % 100 = 91 gives 0.91; 8191 % 3 = 1 gives normalized 0.5, which is
    // enumeration value 1; the single 0.05 on the 0..100 slot gives 5.
    EXPECT_DOUBLE_EQ(plug->GetParam(0)->Value(), ((kFrames - 1) % 100) / 100.0);
    EXPECT_DOUBLE_EQ(plug->GetParam(1)->Value(), static_cast<double>((kFrames - 1) % 3));
    EXPECT_DOUBLE_EQ(plug->GetParam(2)->Value(), 5.0);
    // The block's last host call lands on its final frame.
    EXPECT_EQ(calls.back().offset, kFrames - 1);

    // Controller messages carry status 0xB0; every other message here is one of the two notes.
    int controllers = 0;
    int notes = 0;
    const MidiMessage* lastController = nullptr;
    for (const MidiMessage& m : plug->midi)
      if (m.mStatus == 0xB0)
      {
        ++controllers;
        lastController = &m;
      }
      else
        ++notes;
    EXPECT_EQ(notes, 2);
    EXPECT_LE(controllers, IPlugVST3::kMaxMidiMapPointsPerBlock);
    ASSERT_NE(lastController, nullptr);
    // 8191 % 128 = 127, so the last mod-wheel message carries 127 and the parameter reads 127 /
    // 127 = 1.
    EXPECT_EQ(lastController->mData2, static_cast<uint8_t>((kFrames - 1) % 128));
    EXPECT_DOUBLE_EQ(wrapper->getParamNormalized(modWheel), ((kFrames - 1) % 128) / 127.0);
    // Deactivated so that the next pass's Start can set up and activate afresh.
    ASSERT_EQ(wrapper->setActive(false), kResultOk);
  }
}

// A block that finds another thread holding the audio side is silent, but its notes and parameter changes
// are kept and handed over by the next block: the values first, then the notes at its first frame.
TEST_F(WrapperTest, NotesOfABlockThatFindsTheAudioSideHeldComeWithTheNextBlock)
{
  // Set up but not activated, so the holder thread below can take the audio side.
  ProcessSetup setup{kRealtime, kSample32, 64, 48000.0};
  ASSERT_EQ(wrapper->setupProcessing(setup), kResultOk);
  plug->params.clear();
  plug->order.clear();
  // While processing is not active, work from another thread takes the audio side on that thread.
  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  // The task gets its state only through a void pointer, so the two flags travel in this struct
  // and a captureless lambda serves as the task function.
  struct Hold
  {
    std::atomic<bool>* holding;
    std::atomic<bool>* release;
  } hold{&holding, &release};
  // The holder thread signals holding and then keeps the audio side until release is set; the main
  // thread waits for the signal, so the block below is sure to find the side held.
  std::thread holder(
      [&]
      {
        plug->ExecuteOnAudioSide({[](void* context, const iplug::AudioTask&)
                                  {
                                    auto* h = static_cast<Hold*>(context);
                                    h->holding->store(true);
                                    while (!h->release->load())
                                      std::this_thread::yield();
                                  },
                                  &hold, 0, 0, 0.0});
      });
  while (!holding.load())
    std::this_thread::yield();

  EventList events;
  events.AddNoteOn(7, 0, 60, 1.0f);
  events.AddNoteOff(20, 0, 60, 0.0f);
  events.AddNoteOn(40, 0, 62, 0.5f);
  ParameterChangeList changes;
  changes.Add(0, 30, 0.6);
  // The held block renders and delivers nothing, and its first output sample keeps its starting
  // zero.
  ASSERT_EQ(Process(64, &events, &changes), kResultOk);
  EXPECT_EQ(lastLeft, 0.0);
  EXPECT_TRUE(plug->midi.empty());
  EXPECT_TRUE(plug->blocks.empty());
  // Setting release ends the task, so ExecuteOnAudioSide can return and the holder can be joined.
  release = true;
  holder.join();

  EventList next;
  next.AddNoteOn(3, 0, 64, 1.0f);
  ASSERT_EQ(Process(64, &next, nullptr), kResultOk);
  ASSERT_EQ(plug->midi.size(), 4u);
  // The kept notes all arrive at frame 0 in their first order, on, off, on, followed by the new
  // block's own note at 3; the kept change comes before all of them.
  const uint8_t notes[] = {60, 60, 62, 64};
  const int32 offsets[] = {0, 0, 0, 3};
  for (size_t i = 0; i < 4; ++i)
  {
    EXPECT_EQ(plug->midi[i].mData1, notes[i]) << i;
    EXPECT_EQ(plug->midi[i].mOffset, offsets[i]) << i;
  }
  EXPECT_EQ(plug->midi[1].mStatus, 0x80);
  const std::vector<ParamCall> calls = HostCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_DOUBLE_EQ(calls[0].value, 0.6);
  EXPECT_EQ(plug->order, (std::vector<char>{'p', 'm', 'm', 'm', 'm'}));
  EXPECT_EQ(plug->blocks, std::vector<int>{64});
}

// Hosts take restartComponent on their UI thread: a request from elsewhere waits for the next UI-thread call
// on the controller side, or for the editor view's timer.
TEST_F(WrapperTest, ValueChangesAnnouncedOffTheUIThreadReachTheHostOnIt)
{
  // An editor function that returns null still lets createView hand back a view, and that view
  // also takes timer calls.
  plug->SetEditorFunctions([]() -> iplug::IEditor* { return nullptr; }, {});
  IPlugView* view = wrapper->createView("editor");
  ASSERT_NE(view, nullptr);
  ITimerHandler* timer = nullptr;
  ASSERT_EQ(view->queryInterface(ITimerHandler::iid.bytes, reinterpret_cast<void**>(&timer)), kResultOk);

  const int before = host.Restarts();
  // A request made on another thread is held back. The view's next timer call delivers it once,
  // and a further call finds nothing pending.
  std::thread([&] { plug->GetAPIBase()->InformHostOfParamValuesChanged(); }).join();
  EXPECT_EQ(host.Restarts(), before);
  timer->onTimer();
  EXPECT_EQ(host.Restarts(), before + 1);
  timer->onTimer();
  EXPECT_EQ(host.Restarts(), before + 1);

  // Held back again, this time delivered by setComponentState, a controller call made on this
  // thread.
  std::thread([&] { plug->GetAPIBase()->InformHostOfParamValuesChanged(); }).join();
  MemoryStream empty;
  EXPECT_EQ(wrapper->setComponentState(&empty), kResultOk);
  EXPECT_EQ(host.Restarts(), before + 2);
  // A new component handler hears at once that the values are not the declared defaults.
  vqtest::HostContext other;
  EXPECT_EQ(wrapper->setComponentHandler(&other), kResultOk);
  EXPECT_EQ(other.Restarts(), 1);
  // The test's host goes back in as handler before teardown.
  EXPECT_EQ(wrapper->setComponentHandler(&host), kResultOk);
  // The timer interface holds its own reference from queryInterface, released before the view's.
  timer->release();
  view->release();
}

TEST_F(WrapperTest, ReleasingTheLastReferenceWhileActiveStopsAndDeletes)
{
  // Releasing the only reference while processing is active must stop processing, delete the
  // plug-in and hand back every reference taken on the host.
  Start(64, kSample32);
  ASSERT_EQ(Process(64, nullptr, nullptr), kResultOk);
  wrapper->release();
  // Nulled so that TearDown does not terminate or release a deleted wrapper.
  wrapper = nullptr;
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(host.References(), 0);
}

} // namespace
