// The SPSC queue, the byte chunk and the source texts.
#include <cstring>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "IPlugConstants.h"
#include "IPlugQueue.h"
#include "MidiMessage.h"
#include "StateChunk.h"

// A queue of 4 holds exactly 4, and five rounds of 4 pushes and 4 pops carry the indices round the
// ring several times.
TEST(IPlugQueueTest, HoldsExactlyNThenDropsAndKeepsOrderAcrossWrap)
{
  iplug::IPlugQueue<int, 4> queue;
  int next = 0, expected = 0, out = 0;
  for (int round = 0; round < 5; ++round)
  {
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(queue.Push(next++));
    EXPECT_FALSE(queue.Push(-1)); // full: dropped
    EXPECT_EQ(queue.ElementsAvailable(), 4);
    for (int i = 0; i < 3; ++i)
    {
      ASSERT_TRUE(queue.Pop(out));
      EXPECT_EQ(out, expected++);
    }
    ASSERT_TRUE(queue.Pop(out));
    EXPECT_EQ(out, expected++);
    // Popping an empty queue fails.
    EXPECT_FALSE(queue.Pop(out));
  }
}

// One producer and one consumer; the producer retries whenever the queue is full, so no element is
// skipped.
TEST(IPlugQueueTest, TwoThreadsPassEveryElementInOrder)
{
  iplug::IPlugQueue<int, 32> queue;
  constexpr int kCount = 20000;
  std::thread producer(
      [&]
      {
        for (int i = 0; i < kCount;)
          if (queue.Push(i))
            ++i;
          else
            std::this_thread::yield();
      });
  int expected = 0, out = 0;
  while (expected < kCount)
    if (queue.Pop(out))
      ASSERT_EQ(out, expected++);
    else
      std::this_thread::yield();
  producer.join();
}

TEST(StateChunkTest, WritesLittleEndianAndReadsBackExactly)
{
  iplug::StateChunk chunk;
  // Each Put returns the chunk's new size.
  EXPECT_EQ(chunk.PutDouble(1.0), 8);
  EXPECT_EQ(chunk.PutInt32(1), 12);
  // The double 1.0 in little-endian bytes, followed by the int32 1.
  const uint8_t expected[12] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 1, 0, 0, 0};
  ASSERT_EQ(chunk.Size(), 12);
  EXPECT_EQ(std::memcmp(chunk.Data(), expected, 12), 0);

  // Edge values compared byte for byte, so -0.0 and the smallest denormal must come back exactly.
  const double values[] = {0.1, -0.0, std::numeric_limits<double>::denorm_min(), 1e300,
                           std::numeric_limits<double>::infinity()};
  iplug::StateChunk more;
  for (double v : values)
    more.PutDouble(v);
  int pos = 0;
  for (double v : values)
  {
    double got = 0;
    // GetDouble returns the position after the value it read.
    pos = more.GetDouble(got, pos);
    ASSERT_GT(pos, 0);
    EXPECT_EQ(std::memcmp(&got, &v, 8), 0);
  }
}

TEST(StateChunkTest, ShortOrNegativeReadsFailWithoutTouchingValue)
{
  iplug::StateChunk chunk;
  chunk.PutDouble(2.0);
  chunk.PutBytes("abc", 3);
  double v = 7.0;
  // The chunk holds 11 bytes: a double read at 4 or 8 would run past the end, and a negative
  // position fails too; each failure returns -1 and leaves v alone.
  EXPECT_EQ(chunk.GetDouble(v, 4), -1);
  EXPECT_EQ(chunk.GetDouble(v, 8), -1);
  EXPECT_EQ(chunk.GetDouble(v, -1), -1);
  EXPECT_EQ(v, 7.0);
  int32_t i = 5;
  EXPECT_EQ(chunk.GetInt32(i, 8), -1);
  // An int32 read at position 7 just fits (7 + 4 = 11) and returns 11.
  EXPECT_EQ(chunk.GetInt32(i, 7), 11);
}

TEST(ParamSourceTest, TextsByValue)
{
  // Texts are indexed by the source's value; 6 and every value out of range give "Unknown".
  const char* texts[] = {"Reset", "Host", "Preset", "UI", "Editor Delegate", "Recompile", "Unknown"};
  for (int i = 0; i < 7; ++i)
    EXPECT_STREQ(iplug::ParamSourceText(static_cast<iplug::ParamSource>(i)), texts[i]);
  EXPECT_STREQ(iplug::ParamSourceText(static_cast<iplug::ParamSource>(9)), "Unknown");
  EXPECT_STREQ(iplug::ParamSourceText(static_cast<iplug::ParamSource>(-1)), "Unknown");
  // A MIDI message takes exactly 8 bytes.
  EXPECT_EQ(sizeof(iplug::MidiMessage), 8u);
}
