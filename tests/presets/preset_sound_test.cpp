// Every factory preset rendered through the real engine (note 30, velocity 100): it plays, stays within
// the output limit, and sounds like its browser category and its name.
#include "FactoryPresetSource.h"
#include "PresetCategories.h"
#include "PresetMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>

using namespace presetdesign;

namespace
{
// Long enough for a crash to be told from an open hat; decays longer than this are measured as this.
constexpr double kRenderSeconds = 3.0;
constexpr double kShareSeconds = 1.0;
constexpr int kRenderThreads = 4;

struct Measured
{
  FactoryRow row;
  PresetFigures figures;
};

// Runs fn(i) for i in 0..count-1 on a few threads: engines share nothing, so presets render side by side.
template <typename Fn> void ForEachInParallel(size_t count, Fn fn)
{
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kRenderThreads; ++t)
    workers.emplace_back(
        [&]
        {
          for (size_t i; (i = next++) < count;)
            fn(i);
        });
  for (auto& w : workers)
    w.join();
}

// Rendering is the slow part: each preset is rendered once for the whole suite.
const std::vector<Measured>& AllMeasured()
{
  static const std::vector<Measured> all = []
  {
    const auto rows = FactoryRows();
    std::vector<Measured> out(rows.size());
    ForEachInParallel(rows.size(),
                      [&](size_t i) {
                        out[i] = {rows[i], MeasureRender(RenderPreset(rows[i].values, kRenderSeconds))};
                      });
    return out;
  }();
  return all;
}

std::vector<double> NoiseShares(const std::vector<const Measured*>& presets)
{
  std::vector<double> shares(presets.size());
  ForEachInParallel(presets.size(),
                    [&](size_t i) { shares[i] = NoiseShare(presets[i]->row.values, kShareSeconds); });
  return shares;
}

const Measured& ByName(const std::string& name, int skip = 0)
{
  for (const auto& m : AllMeasured())
    if (m.row.name == name && skip-- == 0) return m;
  throw std::runtime_error("no preset " + name);
}

int CategoryIndex(const char* name)
{
  for (int c = 0; c < kNumPresetCategories; ++c)
    if (std::string(kPresetCategoryNames[c]) == name) return c;
  return -1;
}

std::vector<const Measured*> InCategory(const char* name)
{
  std::vector<const Measured*> out;
  for (const auto& m : AllMeasured())
    if (m.row.category == CategoryIndex(name)) out.push_back(&m);
  return out;
}

double Median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

double MedianDecay(const char* category)
{
  std::vector<double> v;
  for (const auto* m : InCategory(category))
    v.push_back(m->figures.decay_seconds);
  return Median(v);
}
} // namespace

TEST(PresetSound, EveryPresetPlaysWithinTheOutputLimit)
{
  ASSERT_EQ(AllMeasured().size(), 143u);
  for (const auto& m : AllMeasured())
  {
    SCOPED_TRACE(std::to_string(m.row.index) + " " + m.row.name);
    EXPECT_TRUE(m.figures.finite);
    EXPECT_GE(m.figures.peak, 0.05);
    EXPECT_LE(m.figures.peak, 0.95);
  }
}

// Decay is the time from the loudest 5 ms until the level stays 40 dB below it.
TEST(PresetSound, DecayRisesFromClosedToOpenToCrash)
{
  const double closed = MedianDecay("closed");
  const double open = MedianDecay("open");
  const double crash = MedianDecay("crash");
  EXPECT_LT(closed, open);
  EXPECT_LT(open, crash);
  // Measured medians sit near 0.15 s, 0.9 s and the full render; these bounds leave room for design changes
  // while keeping the three characters apart.
  EXPECT_LT(closed, 0.3);
  EXPECT_GT(open, 0.4);
  EXPECT_LT(open, 1.8);
  EXPECT_GT(crash, 2.0);
}

// A closed hat is over quickly: none rings on for more than 0.5 s above -40 dB.
TEST(PresetSound, ClosedHatsAreShort)
{
  for (const auto* m : InCategory("closed"))
    EXPECT_LT(m->figures.decay_seconds, 0.5) << m->row.name;
}

// Share of noise against metal (0 all metal, 1 all noise): rides are led by their pitched metal, noise
// presets by the noise section. Measured medians: ride about 0.01, noise about 0.95; "rustle", a ride given
// with the instrument's design, has a share near 0.6, so the rides are compared by their median.
TEST(PresetSound, RidesAreMoreTonalThanNoisePresets)
{
  const auto ride = NoiseShares(InCategory("ride"));
  const auto noisePresets = InCategory("noise");
  const auto noise = NoiseShares(noisePresets);
  for (size_t i = 0; i < noise.size(); ++i)
    EXPECT_GT(noise[i], 0.5) << noisePresets[i]->row.name << " is not led by its noise";
  EXPECT_LT(Median(ride), 0.2);
  EXPECT_GT(Median(noise), 0.8);
}

// Presets whose names promise a sound: checked against the figures that show it.
TEST(PresetSound, NamedPresetsSoundAsNamed)
{
  const double crash = MedianDecay("crash");
  const double closedCentroid = []
  {
    std::vector<double> v;
    for (const auto* m : InCategory("closed"))
      v.push_back(m->figures.centroid_hz);
    return Median(v);
  }();
  // Short ones: over within a quarter of a second.
  for (const char* name : {"tight", "muted", "tik", "wood", "micro", "tiny"})
    EXPECT_LT(ByName(name).figures.decay_seconds, 0.25) << name;
  // A splash is a short crash; a gong rings on and sits low.
  EXPECT_LT(ByName("splash").figures.decay_seconds, crash);
  EXPECT_GT(ByName("splash").figures.decay_seconds, 0.6);
  EXPECT_GT(ByName("gong").figures.decay_seconds, 2.0);
  EXPECT_LT(ByName("gong").figures.centroid_hz, 3000.0);
  // Wood is a low knock; sizzle is brighter than the typical closed hat; muted and lo-fi are darker.
  EXPECT_LT(ByName("wood").figures.centroid_hz, 3000.0);
  EXPECT_GT(ByName("sizzle").figures.centroid_hz, closedCentroid);
  EXPECT_LT(ByName("muted").figures.centroid_hz, closedCentroid);
  EXPECT_LT(ByName("lo-fi").figures.centroid_hz, closedCentroid);
  // Rings that keep ringing.
  for (const char* name : {"spring", "bells", "plate", "glass rain"})
    EXPECT_GT(ByName(name).figures.decay_seconds, 1.0) << name;
}

// The second "vantor", which no browser entry reaches, is a preset of its own, not a copy of the first.
TEST(PresetSound, SecondVantorSoundsDifferent)
{
  const auto& first = ByName("vantor");
  const auto& second = ByName("vantor", 1);
  EXPECT_EQ(second.row.index, 62);
  EXPECT_NE(first.figures.centroid_hz, second.figures.centroid_hz);
  EXPECT_NE(first.figures.decay_seconds, second.figures.decay_seconds);
}
