// The main side of the core: configuration copy, groups as units, factory presets and reading a state.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "test_plug.h"

namespace
{
// Packs each value as a double, in order, the same layout serialisation writes (four parameters
// make 32 bytes).
iplug::StateChunk ChunkOf(std::vector<double> values)
{
  iplug::StateChunk chunk;
  for (double v : values)
    chunk.PutDouble(v);
  return chunk;
}

// The plain values of every parameter, in index order, for comparing whole states.
std::vector<double> Values(const TestPlug& plug)
{
  std::vector<double> v;
  for (int i = 0; i < plug.NParams(); ++i)
    v.push_back(plug.GetParam(i)->Value());
  return v;
}
} // namespace

TEST(PluginBaseTest, ConfigurationIsCopiedAndChannelLayoutParsed)
{
  std::string name = "Changing";
  iplug::PluginConfiguration c = TestPlug::Config();
  // The configuration only points into name's buffer; the base made from it must copy the text
  // before name is overwritten.
  c.pluginName = name.c_str();
  {
    TestPlug plug;
    // TestPlug's configuration gives 1 input, 2 outputs, 4 parameters and 4 preset slots; indices
    // outside 0..3 give null.
    EXPECT_EQ(plug.NInChannels(), 1);
    EXPECT_EQ(plug.NOutChannels(), 2);
    EXPECT_EQ(plug.GetPluginVersionStr(), "1.2.3");
    EXPECT_EQ(plug.NParams(), 4);
    EXPECT_EQ(plug.NPresets(), 4);
    EXPECT_EQ(plug.GetParam(4), nullptr);
    EXPECT_EQ(plug.GetParam(-1), nullptr);
    // -1 until a preset has been recalled.
    EXPECT_EQ(plug.GetCurrentPresetIdx(), -1);
  }
  iplug::IPluginBase base(c);
  name = "XXXXXXXX"; // the base keeps its own copy of every text
  EXPECT_STREQ(base.GetPluginName(), "Changing");
  EXPECT_STREQ(base.GetConfig().pluginName, "Changing");
}

TEST(PluginBaseTest, GroupsBecomeUnitsInOrderOfFirstOccurrence)
{
  TestPlug plug;
  // Groups are numbered from 1 in the order they first appear among the parameters; an ungrouped
  // parameter and an index out of range both get unit 0.
  EXPECT_EQ(plug.NParamGroups(), 2);
  EXPECT_STREQ(plug.GetParamGroupName(0), "first");
  EXPECT_STREQ(plug.GetParamGroupName(1), "second");
  EXPECT_EQ(plug.GetParamGroupName(2), nullptr);
  const int units[] = {1, 2, 1, 0};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(plug.GetParamUnitID(i), units[i]) << i;
  EXPECT_EQ(plug.GetParamUnitID(9), 0);
}

TEST(PluginBaseTest, PresetsAreMadeInOrderUnchangedAndWithoutTouchingValues)
{
  // TestPlug(2) has two preset slots, so the third MakePreset finds none left and fails.
  TestPlug plug(2);
  // Five values for four parameters, several of them out of range.
  const double first[] = {2.6, 1.5, 1.0, 250.0, 99.0}; // out of range, and one value too many
  EXPECT_TRUE(plug.MakePreset("one", first));
  EXPECT_TRUE(plug.MakePreset("two", std::vector<double>{0, 0.25, 0, 4}));
  EXPECT_FALSE(plug.MakePreset("three", std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(plug.paramChanges.size(), 0u);
  // Making presets leaves the live values at their defaults and announces no change.
  EXPECT_EQ(Values(plug), (std::vector<double>{0, 0.5, 0, 0}));
  const iplug::FactoryPreset* preset = plug.GetPreset(0);
  ASSERT_NE(preset, nullptr);
  EXPECT_TRUE(preset->initialised);
  EXPECT_STREQ(preset->name, "one");
  // The fifth value is dropped, while the out-of-range ones are stored as given.
  EXPECT_EQ(preset->chunk, ChunkOf({2.6, 1.5, 1.0, 250.0})); // stored unconstrained
  EXPECT_EQ(plug.GetPreset(2), nullptr);
}

TEST(PluginBaseTest, UnmadePresetsAreEmptyAndLongNamesAreCut)
{
  TestPlug plug(2);
  // A slot never made is named "empty" and not initialised.
  EXPECT_STREQ(plug.GetPresetName(1), "empty");
  EXPECT_FALSE(plug.GetPreset(1)->initialised);
  const std::string longName(300, 'n');
  plug.MakePreset(longName.c_str(), std::vector<double>{});
  // A 300-character name is cut to 255.
  EXPECT_EQ(std::strlen(plug.GetPresetName(0)), 255u);
}

TEST(PluginBaseTest, RecallByIndexAndNameFirstMatchWinsCaseSensitive)
{
  TestPlug plug;
  RecordingAPI api;
  plug.SetAPI(&api);
  // Presets 0 and 2 share a name, and "short" holds only two of the four values.
  plug.MakePreset("same", std::vector<double>{1, 0.1, 0, 1});
  plug.MakePreset("Other", std::vector<double>{2, 0.2, 1, 2});
  plug.MakePreset("same", std::vector<double>{0, 0.3, 0, 3});
  plug.MakePreset("short", std::vector<double>{2, 0.4});

  struct
  {
    const char* name;
    bool ok;
    int index;
  } byName[] = {{"same", true, 0}, {"Other", true, 1},  {"other", false, 1}, {"same ", false, 1},
                {"", false, 1},    {nullptr, false, 1}, {"short", false, 1}};
  for (const auto& r : byName)
  {
    const std::vector<double> before = Values(plug);
    plug.paramChanges.clear();
    EXPECT_EQ(plug.RestorePreset(r.name), r.ok) << (r.name ? r.name : "null");
    EXPECT_EQ(plug.GetCurrentPresetIdx(), r.index);
    // "short" is left out of the unchanged-values check because a short chunk still sets values as
    // it reads them, as the state rows below show.
    if (!r.ok && r.name && std::strcmp(r.name, "short") != 0)
    {
      EXPECT_EQ(Values(plug), before);
      EXPECT_TRUE(plug.paramChanges.empty());
    }
  }
  EXPECT_FALSE(plug.RestorePreset(4));
  EXPECT_FALSE(plug.RestorePreset(-1));
  EXPECT_TRUE(plug.RestorePreset(2));
  EXPECT_EQ(plug.GetCurrentPresetIdx(), 2);
  EXPECT_EQ(Values(plug), (std::vector<double>{0, 0.3, 0, 3}));
  // Three successes: "same", "Other" and index 2; the failures refresh nothing.
  EXPECT_EQ(api.refreshes, 3); // successes only
}

TEST(PluginBaseTest, ReadingAStateConstrainsAnnouncesAndReportsShortReads)
{
  const struct
  {
    std::vector<double> stored;
    int extraBytes;
    std::vector<double> expected;
    int result;
  } rows[] = {
      {{2.6, 1.5, 0.5, -3}, 0, {2, 1.0, 1, 0}, 32}, // 2.6 -> 3 -> clamped 2; on/off 0.5 rounds up
      {{1, 0.25, 1, 7}, 5, {1, 0.25, 1, 7}, 32},    // bytes after the last value are not read
      {{1, 0.25}, 7, {1, 0.25, 0, 9}, -1}, // 7 bytes: the third takes 0.0, the fourth keeps its value
      {{}, 0, {0, 0.9, 1, 9}, -1},         // empty: the first takes 0.0, the rest keep theirs
  };
  for (const auto& r : rows)
  {
    TestPlug plug;
    plug.GetParam(1)->Set(0.9);
    plug.GetParam(2)->Set(1);
    plug.GetParam(3)->Set(9);
    iplug::StateChunk chunk = ChunkOf(r.stored);
    // Trailing bytes that are too few for another double, or simply never read.
    for (int i = 0; i < r.extraBytes; ++i)
      chunk.PutBytes("\x7f", 1);
    EXPECT_EQ(plug.UnserializeParams(chunk, 0), r.result);
    EXPECT_EQ(Values(plug), r.expected);
    // Every parameter is announced, in order, as "Preset" with offset -1, short read or not.
    ASSERT_EQ(plug.paramChanges.size(), 4u);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(plug.paramChanges[i], (ParamChangeCall{i, iplug::kSourcePreset, -1}));
  }
}

TEST(PluginBaseTest, SerialiseThenRestoreIsBitExactFromAnyStart)
{
  TestPlug a, b;
  a.GetParam(0)->Set(2);
  a.GetParam(1)->Set(0.1234567890123);
  a.GetParam(3)->Set(42);
  iplug::StateChunk chunk;
  // A 4-byte header ahead of the parameters; reading from position 4 ends at 36, the chunk's size.
  chunk.PutInt32(77); // a wrapper's own header before the parameters
  EXPECT_TRUE(a.SerializeParams(chunk));
  EXPECT_EQ(chunk.Size(), 4 + 32);
  EXPECT_EQ(b.UnserializeState(chunk, 4), 36);
  EXPECT_EQ(Values(a), Values(b));
}

TEST(PluginBaseTest, EditorGestureSetsTellsHostThenAnnouncesAsUI)
{
  TestPlug plug;
  RecordingAPI api;
  plug.SetAPI(&api);
  EXPECT_EQ(plug.GetAPI(), iplug::kAPIVST3);
  plug.BeginParamGestureFromEditor(0);
  // Parameter 0 spans 0..2, so 0.7 becomes 1.4, which rounds to 1; the host is told its normalised
  // value, 0.5.
  plug.SetParamFromEditor(0, 0.7); // 1.4 rounds to 1, normalised 0.5
  plug.EndParamGestureFromEditor(0);
  // Index 9 does not exist: it is ignored, with no host notification and no announcement.
  plug.SetParamFromEditor(9, 0.5);
  EXPECT_EQ(plug.GetParam(0)->Value(), 1.0);
  ASSERT_EQ(api.notified.size(), 1u);
  EXPECT_EQ(api.notified[0], (std::pair<int, double>{0, 0.5}));
  // The begin gesture is recorded with its index and the end with -1.
  EXPECT_EQ(api.gestures, (std::vector<int>{0, -1}));
  ASSERT_EQ(plug.paramChanges.size(), 1u);
  EXPECT_EQ(plug.paramChanges[0], (ParamChangeCall{0, iplug::kSourceUI, -1}));
}

TEST(PluginBaseTest, ParamResetAnnouncesEverySourceGiven)
{
  TestPlug plug;
  plug.OnParamReset(iplug::kSourceReset);
  ASSERT_EQ(plug.paramChanges.size(), 4u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(plug.paramChanges[i], (ParamChangeCall{i, iplug::kSourceReset, -1}));
  EXPECT_TRUE(plug.uiChanges.empty()); // on the UI thread nothing is deferred
}
