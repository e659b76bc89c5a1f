// The factory value table: bounds of every row, the three rows given by the design, and that every
// designed preset is a sound of its own.
#include "FactoryPresetSource.h"
#include "engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using presetdesign::FactoryRow;
using presetdesign::FactoryRows;

namespace
{
// Largest value of every stepped parameter; the others are continuous in [0, 1].
const std::map<int, double> kStepped = {
    {kParamMetalType, 5},      {kParamNoiseType, 6},     {kParamClickOnOff, 1},   {kParamClickType, 2},
    {kParamVovelOnOff, 1},     {kParamVovelType, 3},     {kParamRingOnOff, 1},    {kParamRingType, 3},
    {kParamResonanceOnOff, 1}, {kParamResonanceType, 3}, {kParamRingModOnOff, 1}, {kParamFilterOnOff, 1},
    {kParamDriveOnOff, 1},     {kParamNoteIn, 1},        {kParamVelocity, 5},     {kParamPresetCategory, 100},
    {kParamPreset, 100}};

// The sound values: everything before "note in".
constexpr int kSoundValues = kParamNoteIn;

// Compares only the values below kSoundValues, so two rows that differ only at "note in" or later
// parameters still count as the same sound.
bool SameSound(const FactoryRow& a, const FactoryRow& b)
{
  for (int i = 0; i < kSoundValues; ++i)
    if (a.values[i] != b.values[i]) return false;
  return true;
}
} // namespace

TEST(FactoryRows, EveryValueWithinItsBounds)
{
  const auto rows = FactoryRows();
  // Checks the row count first, so the loop and the later tests read the full table.
  ASSERT_EQ(rows.size(), 143u);
  for (const auto& row : rows)
  {
    for (int i = 0; i < kNumParams; ++i)
    {
      SCOPED_TRACE(row.name + " parameter " + std::to_string(i));
      const double v = row.values[i];
      ASSERT_TRUE(std::isfinite(v));
      EXPECT_GE(v, 0.0);
      // Stepped parameters must be whole numbers no larger than their listed maximum, for example
      // metal type from 0 to 5; every other parameter must lie in [0, 1].
      if (auto s = kStepped.find(i); s != kStepped.end())
      {
        EXPECT_EQ(v, std::round(v));
        EXPECT_LE(v, s->second);
      }
      else
      {
        // For example, 0.7336 times 10000 is 7336, within 1e-6 of a whole number, while 0.73365
        // gives 7336.5 and fails.
        EXPECT_LE(v, 1.0);
        // At most four decimals.
        EXPECT_NEAR(v * 10000, std::round(v * 10000), 1e-6);
      }
    }
    // "Note in" and "preset" are zero in every row, and the category value is 0 only for the row
    // whose index is 0.
    EXPECT_EQ(row.values[kParamNoteIn], 0.0) << row.name;
    EXPECT_EQ(row.values[kParamPreset], 0.0) << row.name;
    EXPECT_EQ(row.values[kParamPresetCategory], row.index == 0 ? 0.0 : 1.0) << row.name;
  }
}

TEST(FactoryRows, GivenRowsKeptExactly)
{
  const auto rows = FactoryRows();
  struct Probe
  {
    int index;
    int param;
    double value;
  };
  // Each probe gives a row by position, a parameter and the value that row must hold. The
  // comparison is exact, so 0.999 must be stored as exactly that literal.
  const Probe probes[] = {{0, kParamMetalType, 5},
                          {0, kParamMetalAmpVolume, 0.999},
                          {0, kParamNoiseVolume, 0.576},
                          {0, kParamResonanceOnOff, 1},
                          {0, kParamPitch, 0.7336},
                          {0, kParamVelocity, 5},
                          {42, kParamMetalAmpDecay, 0.3749},
                          {42, kParamClickType, 2},
                          {42, kParamResonanceDecay, 0.9825},
                          {42, kParamMasterVolume, 0.6708},
                          {140, kParamMetalType, 1},
                          {140, kParamNoiseFilterEnvDepth, 1.0},
                          {140, kParamVovelOnOff, 1},
                          {140, kParamRingMod, 0.035},
                          {140, kParamPitch, 0.2322}};
  for (const auto& p : probes)
    EXPECT_EQ(rows[p.index].values[p.param], p.value) << rows[p.index].name << " parameter " << p.param;
  // The rows at positions 0, 42 and 140 must also carry the names the sound tests recall them by.
  EXPECT_EQ(rows[0].name, "init");
  EXPECT_EQ(rows[42].name, "rustle");
  EXPECT_EQ(rows[140].name, "cyclone");
}

TEST(FactoryRows, EveryPresetIsASoundOfItsOwn)
{
  const auto rows = FactoryRows();
  // Each pair is compared once, with a < b. The 143 rows give 143 * 142 / 2 = 10153 comparisons,
  // and each failure names both presets and their positions.
  for (size_t a = 0; a < rows.size(); ++a)
    for (size_t b = a + 1; b < rows.size(); ++b)
      EXPECT_FALSE(SameSound(rows[a], rows[b]))
          << rows[a].name << " (" << a << ") and " << rows[b].name << " (" << b << ")";
}
