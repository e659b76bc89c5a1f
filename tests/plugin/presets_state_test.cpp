// The factory presets and the 408-byte state of the instrument.
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FactoryPresets.h"
#include "VellacornQuillon.h"
#include "fake_engine.h"

namespace
{
// Reads every parameter's current value in index order.
std::vector<double> Values(const VellacornQuillon& plugin)
{
  std::vector<double> v;
  for (int i = 0; i < plugin.NParams(); ++i)
    v.push_back(plugin.GetParam(i)->Value());
  return v;
}

std::vector<double> ChunkValues(const iplug::StateChunk& chunk)
{
  std::vector<double> v;
  double d = 0;
  // GetDouble returns the next read position and a non-positive value once no whole double is
  // left, so a 408-byte chunk yields exactly 51 values.
  for (int pos = 0; (pos = chunk.GetDouble(d, pos)) > 0;)
    v.push_back(d);
  return v;
}

// Packs the values back to back, 8 bytes each, so 51 values make 408 bytes.
iplug::StateChunk ChunkOf(const std::vector<double>& values)
{
  iplug::StateChunk chunk;
  for (double v : values)
    chunk.PutDouble(v);
  return chunk;
}

// The expected rows for presets 0, 42 and 140, each compared with the stored chunk exactly.
const std::vector<double> kInit = {
    5,      0.999,  0.276,  0.1612, 0.7782, 0.1102, 0.8261, 0.0866, 0.6019, 0.0323, 6, 0.576,  0.109,
    0.5319, 0.5288, 0.5495, 1.0,    0.2455, 0,      1,      0.8169, 0.8262, 0.2699, 0, 3,      0.918,
    0.6897, 0.1712, 0.6039, 0,      0,      0.1164, 0.6601, 0.1409, 1,      0.49,   3, 0.2358, 0.369,
    1,      0.3735, 1,      0.7276, 0,      0.3854, 1.0,    0.7336, 0,      5,      0, 0};
const std::vector<double> kRustle = {
    5,      0.388,  0.3749, 0.3511, 0.6984, 0.5993, 0.63,   0.8222, 0.118,  0.7689, 6, 0.9606, 0.223,
    0.2172, 0.8759, 0.8019, 0.2511, 0.5085, 1,      2,      0.7623, 0.3274, 0.3151, 0, 1,      0.0,
    0.0656, 0.6813, 0.2394, 1,      2,      0.5349, 0.375,  0.9229, 1,      0.5305, 3, 0.2674, 0.9825,
    1,      0.1689, 0,      0.2453, 1,      0.1734, 0.6708, 0.7849, 0,      1,      1, 0};
const std::vector<double> kCyclone = {
    1,      0.7861, 0.6945, 0.2931, 0.9621, 0.61,   0.429,  0.367,  0.54,   0.3835, 6, 0.0346, 0.6702,
    0.2991, 0.8085, 0.484,  0.3367, 1.0,    0,      0,      0.8825, 0.8462, 0.2697, 1, 3,      0.7321,
    0.3621, 0.7622, 0.7385, 1,      0,      0.5751, 0.6718, 0.2448, 0,      0.9091, 3, 0.8764, 0.3348,
    0,      0.035,  0,      0.6467, 0,      0.5816, 0.5695, 0.2322, 0,      1,      1, 0};

class PresetTest : public ::testing::Test
{
protected:
  VellacornQuillon plugin{iplug::InstanceInfo{}};
};
} // namespace

TEST_F(PresetTest, AllPresetsExistInFactoryOrder)
{
  ASSERT_EQ(plugin.NPresets(), 143);
  const struct
  {
    int index;
    const char* name;
  } samples[] = {{0, "init"},
                 {1, "schick"},
                 {19, "hunk"},
                 {27, "vantor"},
                 {42, "rustle"},
                 {62, "vantor"},
                 {70, "bum bum eis"},
                 {72, "99"},
                 {105, "wupper bubble"},
                 {131, "k\xC3\xA4"
                       "fer"},
                 {139, "solar flare"},
                 {140, "cyclone"},
                 {142, "serpent"}};
  for (const auto& s : samples)
    EXPECT_STREQ(plugin.GetPresetName(s.index), s.name) << s.index;
  std::set<std::string> names;
  for (int i = 0; i < 143; ++i)
  {
    EXPECT_TRUE(plugin.GetPreset(i)->initialised);
    // Each chunk holds 51 doubles of 8 bytes each.
    EXPECT_EQ(plugin.GetPreset(i)->chunk.Size(), 408) << i;
    names.insert(plugin.GetPresetName(i));
  }
  // Of 143 presets, 142 names are distinct, because indices 27 and 62 share one.
  EXPECT_EQ(names.size(), 142u); // "vantor" is the only name given twice
}

TEST_F(PresetTest, GivenRowsAreStoredExactly)
{
  const struct
  {
    int index;
    const std::vector<double>* values;
  } rows[] = {{0, &kInit}, {42, &kRustle}, {140, &kCyclone}};
  for (const auto& r : rows)
    EXPECT_EQ(ChunkValues(plugin.GetPreset(r.index)->chunk), *r.values) << r.index;
}

TEST_F(PresetTest, EveryRowStaysWithinItsParametersBounds)
{
  for (int row = 0; row < kNumPresets; ++row)
  {
    const std::vector<double> values = ChunkValues(plugin.GetPreset(row)->chunk);
    ASSERT_EQ(values.size(), 51u);
    for (int i = 0; i < 51; ++i)
    {
      const iplug::IParam* p = plugin.GetParam(i);
      EXPECT_EQ(p->Constrain(values[i]), values[i]) << "row " << row << " param " << i;
      // At most four decimals for continuous values.
      EXPECT_NEAR(values[i] * 10000.0, std::round(values[i] * 10000.0), 1e-6) << row << " " << i;
    }
    // Every row stores 0 for note-in and preset, and category 1 except row 0, which stores 0.
    EXPECT_EQ(values[kParamNoteIn], 0.0) << row;
    EXPECT_EQ(values[kParamPresetCategory], row == 0 ? 0.0 : 1.0) << row;
    EXPECT_EQ(values[kParamPreset], 0.0) << row;
  }
}

TEST_F(PresetTest, RecallByNameTakesTheFirstExactMatchOnly)
{
  EXPECT_EQ(plugin.GetCurrentPresetIdx(), 0); // the constructor recalled "init"
  // The name lookup stops at the first match, 27, never reaching 62.
  ASSERT_TRUE(plugin.RestorePreset("vantor"));
  EXPECT_EQ(plugin.GetCurrentPresetIdx(), 27);
  const std::vector<double> vantor = Values(plugin);
  // Case, surrounding spaces, the empty name and unknown names all fail, leave the values alone
  // and make no engine calls.
  for (const char* wrong : {"Init", "init ", " init", "", "nonesuch"})
  {
    fake_engine::Clear();
    EXPECT_FALSE(plugin.RestorePreset(wrong)) << wrong;
    EXPECT_EQ(plugin.GetCurrentPresetIdx(), 27);
    EXPECT_EQ(Values(plugin), vantor);
    EXPECT_TRUE(fake_engine::Calls().empty());
  }
  EXPECT_TRUE(plugin.RestorePreset(62));
  EXPECT_EQ(plugin.GetCurrentPresetIdx(), 62);
  // Indices outside 0 to 142 fail and keep the current preset.
  EXPECT_FALSE(plugin.RestorePreset(143));
  EXPECT_FALSE(plugin.RestorePreset(-1));
  EXPECT_EQ(plugin.GetCurrentPresetIdx(), 62);
  EXPECT_TRUE(plugin.RestorePreset("k\xC3\xA4"
                                   "fer"));
  EXPECT_EQ(plugin.GetCurrentPresetIdx(), 131);
}

TEST_F(PresetTest, RecallSendsEveryValueToTheEngine)
{
  fake_engine::Clear();
  ASSERT_TRUE(plugin.RestorePreset("cyclone"));
  const auto sets = fake_engine::CallsOf(fake_engine::Kind::kSetParam);
  ASSERT_EQ(sets.size(), 51u);
  for (int i = 0; i < 51; ++i)
  {
    EXPECT_EQ(sets[i].index, i);
    EXPECT_EQ(sets[i].value, kCyclone[i]);
    EXPECT_EQ(sets[i].offset, 0);
  }
}

TEST_F(PresetTest, NewObjectsStateIsTheInitRow)
{
  iplug::StateChunk chunk;
  ASSERT_TRUE(plugin.SerializeState(chunk));
  ASSERT_EQ(chunk.Size(), 408);
  EXPECT_EQ(ChunkValues(chunk), kInit);
}

TEST_F(PresetTest, SaveAndRestoreAreBitExact)
{
  // Awkward doubles such as 1/3, the smallest subnormal and the largest double below 1 are set
  // only on continuous parameters, since stepped ones would round.
  const double odd[] = {0.1, 1.0 / 3.0, 0.123456789012345, 5e-324, 0.9999999999999999};
  for (int i = 0; i < 51; ++i)
    if (!plugin.GetParam(i)->GetStepped()) plugin.GetParam(i)->Set(odd[i % 5]);
  plugin.GetParam(kParamPreset)->Set(77);
  iplug::StateChunk saved;
  plugin.SerializeState(saved);
  VellacornQuillon other{iplug::InstanceInfo{}};
  // The return value is the end position, 408 for a full chunk.
  EXPECT_EQ(other.UnserializeState(saved, 0), 408);
  iplug::StateChunk again;
  other.SerializeState(again);
  EXPECT_EQ(again, saved);
}

TEST_F(PresetTest, ShortAndOutOfRangeStatesFollowTheReadingRules)
{
  ASSERT_TRUE(plugin.RestorePreset("rustle"));
  // 407 bytes: parameters 0 to 49 from the chunk, "preset" takes 0, result -1.
  std::vector<double> stored = kCyclone;
  stored[kParamPreset] = 0;
  stored[kParamPresetCategory] = 3;
  iplug::StateChunk chunk = ChunkOf(stored);
  iplug::StateChunk short407;
  short407.PutBytes(chunk.Data(), 407);
  // Preset is set to 9 so the test shows it being reset to 0 rather than kept.
  plugin.GetParam(kParamPreset)->Set(9);
  fake_engine::Clear();
  EXPECT_EQ(plugin.UnserializeParams(short407, 0), -1);
  std::vector<double> expected = stored;
  expected[kParamPreset] = 0;
  EXPECT_EQ(Values(plugin), expected);
  EXPECT_EQ(fake_engine::CallsOf(fake_engine::Kind::kSetParam).size(), 51u); // all still announced

  // 0 bytes: "type" takes 0 ("copper"), everything else keeps its value.
  ASSERT_TRUE(plugin.RestorePreset("rustle"));
  EXPECT_EQ(plugin.UnserializeParams(iplug::StateChunk{}, 0), -1);
  expected = kRustle;
  expected[kParamMetalType] = 0;
  EXPECT_EQ(Values(plugin), expected);

  // Stored 2.6 for "type", 1.5 for a continuous parameter, -3 for "velocity".
  stored = kInit;
  stored[kParamMetalType] = 2.6;
  stored[kParamMetalTone] = 1.5;
  stored[kParamVelocity] = -3;
  // A full chunk still goes through each parameter's rules: 2.6 rounds to 3 for the stepped type,
  // 1.5 clamps to 1.0 and -3 clamps to 0.
  EXPECT_EQ(plugin.UnserializeParams(ChunkOf(stored), 0), 408);
  EXPECT_EQ(plugin.GetParam(kParamMetalType)->Value(), 3.0);
  EXPECT_EQ(plugin.GetParam(kParamMetalTone)->Value(), 1.0);
  EXPECT_EQ(plugin.GetParam(kParamVelocity)->Value(), 0.0);
}
