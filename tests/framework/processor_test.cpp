// The audio side: block order, floating-point state, channel layout, MIDI queues and the hand-over of work.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_plug.h"

namespace
{
// Reads MXCSR on x86-64; elsewhere it returns 0, so the comparison with the caller's state always
// holds.
unsigned int ReadCsr()
{
  unsigned int csr = 0;
#if defined(__x86_64__)
  asm volatile("stmxcsr %0" : "=m"(csr));
#endif
  return csr;
}

struct Buffers
{
  // Filled with -5 so that any frame the render does not write stays recognisable.
  explicit Buffers(int frames) : left(frames, -5.0), right(frames, -5.0) {}
  // Refreshes both pointers on each call, since the vectors are owned by this object.
  double** Ptrs()
  {
    ptrs[0] = left.data();
    ptrs[1] = right.data();
    return ptrs;
  }
  std::vector<double> left, right;
  double* ptrs[2] = {};
};

// Appends its payload to a log vector passed as context.
void LogTask(void* context, const iplug::AudioTask& task)
{
  // Records the task's i0 payload, so the order in which tasks ran can be compared.
  static_cast<std::vector<int>*>(context)->push_back(task.i0);
}
} // namespace

TEST(ProcessorTest, BlockRunsTasksThenQueuedMidiThenHostChangesThenEventsThenRender)
{
  TestPlug plug;
  plug.SetupProcessing(48000.0, 64);
  plug.SetActive(true);
  std::vector<int> tasks;
  plug.ExecuteOnAudioSide({&LogTask, &tasks, 7, 0, 0.0}); // active: waits for the block
  EXPECT_TRUE(tasks.empty());
  // The log names each message by its first data byte, mData1, so 11, 12 and 13 tell the three
  // sources apart.
  iplug::MidiMessage deviceMsg{0, 0x90, 11, 1}, editorMsg{0, 0x90, 12, 1}, hostMsg{3, 0x90, 13, 1};
  plug.EnqueueMidiFromDevice(deviceMsg);
  plug.SendMidiMsgFromUI(editorMsg);
  const iplug::HostParamChange change{1, 5, 0.25};
  iplug::BlockEvents events{&change, 1, &hostMsg, 1};
  plug.log.clear();
  Buffers out(16);
  plug.ProcessBlock(out.Ptrs(), 2, 16, events);

  EXPECT_EQ(tasks, std::vector<int>{7});
  // Queued task first, then device MIDI, editor MIDI, the host parameter change, the host's own
  // MIDI, and last the render of 16 frames.
  EXPECT_EQ(plug.log, (std::vector<std::string>{"midi11", "midi12", "param1", "midi13", "render16"}));
  EXPECT_EQ(plug.paramChanges.back(), (ParamChangeCall{1, iplug::kSourceHost, 5}));
  EXPECT_EQ(plug.GetParam(1)->Value(), 0.25);
  // No inputs are handed over, so the render sees null inputs.
  EXPECT_TRUE(plug.renderInputsNull);
  // TestPlug's render writes 1.0 into every connected channel.
  EXPECT_EQ(out.left[15], 1.0);
  EXPECT_EQ(out.right[0], 1.0);
  // The host change reaches the UI side only through the editor timer.
  EXPECT_TRUE(plug.uiChanges.empty());
  plug.OnEditorTimer();
  ASSERT_EQ(plug.uiChanges.size(), 1u);
  EXPECT_EQ(plug.uiChanges[0].idx, 1);
  EXPECT_EQ(plug.uiChanges[0].source, iplug::kSourceHost);
}

TEST(ProcessorTest, BlockFlushesDenormalsAndRestoresCallersState)
{
  TestPlug plug;
  const unsigned int before = ReadCsr();
  Buffers out(4);
  plug.ProcessBlock(out.Ptrs(), 2, 4);
  EXPECT_EQ(ReadCsr(), before);
#if defined(__x86_64__)
  // Inside the render, the flush-to-zero and denormals-are-zero bits are both set; the caller had
  // neither.
  EXPECT_EQ(plug.csrInRender & 0x8040u, 0x8040u);
  EXPECT_EQ(before & 0x8040u, 0u);
#endif
}

TEST(ProcessorTest, ConnectedChannelsFollowTheWrapper)
{
  TestPlug plug;
  Buffers out(8);
  // With only one channel connected, the right buffer keeps its fill value.
  plug.ProcessBlock(out.Ptrs(), 1, 8);
  EXPECT_EQ(plug.NOutChansConnected(), 1);
  EXPECT_EQ(out.left[7], 1.0);
  EXPECT_EQ(out.right[0], -5.0); // not handed over, not written
  // A negative frame count renders as zero frames.
  plug.ProcessBlock(out.Ptrs(), 2, -3);
  EXPECT_EQ(plug.log.back(), "render0");
}

TEST(ProcessorTest, WorkRunsDirectlyWhileStoppedAndQueuedWorkRunsOnStop)
{
  TestPlug plug;
  std::vector<int> tasks;
  // Not active: the task runs at once on the calling thread.
  plug.ExecuteOnAudioSide({&LogTask, &tasks, 1, 0, 0.0});
  EXPECT_EQ(tasks, std::vector<int>{1});
  plug.SetActive(true);
  plug.ExecuteOnAudioSide({&LogTask, &tasks, 2, 0, 0.0});
  plug.ExecuteOnAudioSide({&LogTask, &tasks, 3, 0, 0.0});
  EXPECT_EQ(tasks, std::vector<int>{1});
  // Deactivating runs the queued tasks in order; TestPlug logs the "on" and "off" switches.
  plug.SetActive(false);
  EXPECT_EQ(tasks, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(plug.log, (std::vector<std::string>{"on", "off"}));
}

TEST(ProcessorTest, AFullTaskQueueLosesNothingAndKeepsOrder)
{
  TestPlug plug;
  plug.SetActive(true);
  std::vector<int> tasks;
  // More than twice the queue's size, yet the next block runs every task in order with none
  // dropped.
  const int count = iplug::IPlugProcessor::kAudioTaskQueueSize * 2 + 17;
  for (int i = 0; i < count; ++i)
    plug.ExecuteOnAudioSide({&LogTask, &tasks, i, 0, 0.0});
  Buffers out(1);
  plug.ProcessBlock(out.Ptrs(), 2, 1);
  ASSERT_EQ(static_cast<int>(tasks.size()), count);
  for (int i = 0; i < count; ++i)
    ASSERT_EQ(tasks[i], i);
}

TEST(ProcessorTest, WorkAskedForInsideABlockRunsAtOnce)
{
  // Asks for work from inside HandleMidiMessage, that is, while a block is running.
  struct Nested : TestPlug
  {
    void HandleMidiMessage(const iplug::MidiMessage& msg) override
    {
      ExecuteOnAudioSide({&LogTask, &tasks, msg.mData1, 0, 0.0});
      insideBlock = IsInAudioBlock();
      tasksWhenHandled = tasks.size();
    }
    std::vector<int> tasks;
    bool insideBlock = false;
    size_t tasksWhenHandled = 0;
  } plug;
  plug.SetActive(true);
  iplug::MidiMessage msg{0, 0x90, 5, 5};
  plug.ProcessBlock(nullptr, 0, 0, {nullptr, 0, &msg, 1});
  EXPECT_TRUE(plug.insideBlock);
  // The task had already run when the handler checked, so it ran directly rather than being
  // queued.
  EXPECT_EQ(plug.tasksWhenHandled, 1u);
  // The in-block state ends when ProcessBlock returns.
  EXPECT_FALSE(plug.IsInAudioBlock());
}

TEST(ProcessorTest, MidiQueuesHold32AndDropTheRest)
{
  TestPlug plug;
  int accepted = 0;
  for (int i = 0; i < 40; ++i)
    accepted += plug.EnqueueMidiFromDevice({0, 0x90, static_cast<uint8_t>(i), 1}) ? 1 : 0;
  EXPECT_EQ(accepted, 32);
  accepted = 0;
  for (int i = 0; i < 40; ++i)
    accepted += plug.SendMidiMsgFromUI({0, 0x80, static_cast<uint8_t>(i), 1}) ? 1 : 0;
  EXPECT_EQ(accepted, 32);
  plug.log.clear();
  plug.ProcessBlock(nullptr, 0, 0);
  // 64 messages plus "render0": the device queue's 32 come first (midi0 to midi31), then the
  // editor queue starts again at midi0.
  EXPECT_EQ(plug.log.size(), 65u);
  EXPECT_EQ(plug.log[31], "midi31");
  EXPECT_EQ(plug.log[32], "midi0");
}

TEST(ProcessorTest, BlockFindingTheAudioSideTakenIsSilentAndKeepsHostValuesAndNotes)
{
  struct Blocking : TestPlug
  {
    std::atomic<bool> started{false}, release{false};
  } plug;
  // A task that runs on another thread while processing is stopped holds the audio side.
  std::thread holder(
      [&]
      {
        // Processing is not active, so the task runs on the holder thread and keeps the audio side
        // until release is set.
        plug.ExecuteOnAudioSide({[](void* ctx, const iplug::AudioTask&)
                                 {
                                   auto* p = static_cast<Blocking*>(ctx);
                                   p->started = true;
                                   while (!p->release)
                                     std::this_thread::yield();
                                 },
                                 &plug, 0, 0, 0.0});
      });
  while (!plug.started)
    std::this_thread::yield();
  Buffers out(8);
  const iplug::HostParamChange change{1, 0, 0.75};
  const iplug::MidiMessage notes[] = {{3, 0x90, 60, 100}, {5, 0x80, 60, 0}};
  plug.log.clear();
  plug.ProcessBlock(out.Ptrs(), 2, 8, {&change, 1, notes, 2});
  EXPECT_TRUE(plug.log.empty()); // neither render, OnParamChange nor HandleMidiMessage ran
  EXPECT_EQ(out.left[0], 0.0);
  EXPECT_EQ(out.right[7], 0.0);
  // The host's value still reaches the parameter although the block was skipped.
  EXPECT_EQ(plug.GetParam(1)->Value(), 0.75);
  plug.release = true;
  holder.join();
  const iplug::MidiMessage next{2, 0x90, 62, 90};
  plug.ProcessBlock(out.Ptrs(), 2, 8, {nullptr, 0, &next, 1});
  // The kept values first, then the kept notes at the block's first frame, then the block's own.
  EXPECT_EQ(plug.log, (std::vector<std::string>{"param1", "midi60", "midi60", "midi62", "render8"}));
  // The kept change still carries its offset, 0.
  EXPECT_EQ(plug.paramChanges.back(), (ParamChangeCall{1, iplug::kSourceHost, 0}));
}

TEST(ProcessorTest, StoppedAudioSideMakesEveryLaterBlockSilent)
{
  TestPlug plug;
  // Once stopped, every block writes only zeros.
  plug.StopAudioSide();
  Buffers out(4);
  plug.ProcessBlock(out.Ptrs(), 2, 4);
  EXPECT_EQ(out.left[3], 0.0);
  std::vector<int> tasks;
  plug.ExecuteOnAudioSide({&LogTask, &tasks, 4, 0, 0.0}); // runs on the stopping thread, no deadlock
  EXPECT_EQ(tasks, std::vector<int>{4});
}
