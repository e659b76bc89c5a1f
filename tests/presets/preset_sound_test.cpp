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
// Every preset reaches its peak well within this.
constexpr double kPeakSeconds = 2.0;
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

const std::vector<FactoryRow>& Rows()
{
  static const std::vector<FactoryRow> rows = FactoryRows();
  return rows;
}

// Renders and measures the given rows. CTest runs each case in its own process, so every case renders
// only the presets it looks at.
std::vector<Measured> MeasureAll(const std::vector<const FactoryRow*>& rows, double seconds)
{
  std::vector<Measured> out(rows.size());
  ForEachInParallel(rows.size(),
                    [&](size_t i) {
                      out[i] = {*rows[i], MeasureRender(RenderPreset(rows[i]->values, seconds))};
                    });
  return out;
}

const FactoryRow& RowNamed(const std::string& name, int skip = 0)
{
  for (const auto& r : Rows())
    if (r.name == name && skip-- == 0) return r;
  throw std::runtime_error("no preset " + name);
}

std::map<std::string, PresetFigures> MeasureNamed(const std::vector<std::string>& names)
{
  std::vector<const FactoryRow*> rows;
  for (const auto& n : names)
    rows.push_back(&RowNamed(n));
  std::map<std::string, PresetFigures> out;
  for (const auto& m : MeasureAll(rows, kRenderSeconds))
    out[m.row.name] = m.figures;
  return out;
}

int CategoryIndex(const char* name)
{
  for (int c = 0; c < kNumPresetCategories; ++c)
    if (std::string(kPresetCategoryNames[c]) == name) return c;
  return -1;
}

std::vector<const FactoryRow*> InCategory(const char* name)
{
  std::vector<const FactoryRow*> out;
  for (const auto& r : Rows())
    if (r.category == CategoryIndex(name)) out.push_back(&r);
  return out;
}

double Median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

std::vector<double> Decays(const std::vector<Measured>& measured)
{
  std::vector<double> v;
  for (const auto& m : measured)
    v.push_back(m.figures.decay_seconds);
  return v;
}

std::vector<double> NoiseShares(const std::vector<const FactoryRow*>& presets)
{
  std::vector<double> shares(presets.size());
  ForEachInParallel(presets.size(),
                    [&](size_t i) { shares[i] = NoiseShare(presets[i]->values, kShareSeconds); });
  return shares;
}
} // namespace

TEST(PresetSound, EveryPresetPlaysWithinTheOutputLimit)
{
  std::vector<const FactoryRow*> all;
  for (const auto& r : Rows())
    all.push_back(&r);
  ASSERT_EQ(all.size(), 143u);
  for (const auto& m : MeasureAll(all, kPeakSeconds))
  {
    SCOPED_TRACE(std::to_string(m.row.index) + " " + m.row.name);
    EXPECT_TRUE(m.figures.finite);
    EXPECT_GE(m.figures.peak, 0.05);
    EXPECT_LE(m.figures.peak, 0.95);
  }
}

// Decay is the time from the loudest 5 ms until the level stays 40 dB below it. A closed hat is over
// quickly: none rings on for more than 0.5 s above -40 dB.
TEST(PresetSound, DecayRisesFromClosedToOpenToCrash)
{
  const auto closedDecays = Decays(MeasureAll(InCategory("closed"), kRenderSeconds));
  const double closed = Median(closedDecays);
  const double open = Median(Decays(MeasureAll(InCategory("open"), kRenderSeconds)));
  const double crash = Median(Decays(MeasureAll(InCategory("crash"), kRenderSeconds)));
  EXPECT_LT(closed, open);
  EXPECT_LT(open, crash);
  // Measured medians sit near 0.12 s, 1.0 s and 2.9 s; these bounds leave room for design changes while
  // keeping the three characters apart.
  EXPECT_LT(closed, 0.3);
  EXPECT_GT(open, 0.4);
  EXPECT_LT(open, 1.8);
  EXPECT_GT(crash, 2.0);
  for (double d : closedDecays)
    EXPECT_LT(d, 0.5);
}

// Share of noise against metal (0 all metal, 1 all noise, the click left out): rides are led by their
// pitched metal, noise presets by the noise section. Measured: rides at most 0.001 but for "rustle", a ride
// given with the instrument's design, at about 0.67 (so the rides are compared by their median); noise
// presets from 0.80 up, median 0.99.
TEST(PresetSound, RidesAreMoreTonalThanNoisePresets)
{
  const auto ride = NoiseShares(InCategory("ride"));
  const auto noisePresets = InCategory("noise");
  const auto noise = NoiseShares(noisePresets);
  for (size_t i = 0; i < noise.size(); ++i)
    EXPECT_GT(noise[i], 0.7) << noisePresets[i]->name << " is not led by its noise";
  EXPECT_LT(Median(ride), 0.1);
  EXPECT_GT(Median(noise), 0.9);
}

// Spectral flatness (0 a pure tone, about 0.56 white noise): the rides ring on a few partials while a crash
// spreads over the whole band. Measured medians: ride 0.023, noise 0.19, crash 0.31.
TEST(PresetSound, RidesRingOnPartialsWhereCrashesSpread)
{
  auto flatness = [](const char* category)
  {
    std::vector<double> v;
    for (const auto& m : MeasureAll(InCategory(category), kRenderSeconds))
      v.push_back(m.figures.flatness);
    return Median(v);
  };
  const double ride = flatness("ride");
  EXPECT_LT(ride, 0.06);
  EXPECT_LT(ride * 3, flatness("noise"));
  EXPECT_LT(ride * 5, flatness("crash"));
}

// Presets whose names promise a sound: checked against the figures that show it.
TEST(PresetSound, NamedPresetsSoundAsNamed)
{
  const double crash = Median(Decays(MeasureAll(InCategory("crash"), kRenderSeconds)));
  const auto closed = MeasureAll(InCategory("closed"), kRenderSeconds);
  std::vector<double> centroids;
  for (const auto& m : closed)
    centroids.push_back(m.figures.centroid_hz);
  const double closedCentroid = Median(centroids);
  std::vector<double> crashFlatness;
  for (const auto& m : MeasureAll(InCategory("crash"), kRenderSeconds))
    crashFlatness.push_back(m.figures.flatness);
  auto f =
      MeasureNamed({"tight", "muted", "tik", "wood", "micro", "tiny", "splash", "gong", "sizzle", "lo-fi",
                    "spring", "bells", "plate", "glass rain", "rain", "sweep", "bitcrush", "ufo"});
  // Short ones: over within a quarter of a second.
  for (const char* name : {"tight", "muted", "tik", "wood", "micro", "tiny"})
    EXPECT_LT(f[name].decay_seconds, 0.25) << name;
  // A splash is a short crash; a gong rings on and sits low.
  EXPECT_LT(f["splash"].decay_seconds, crash);
  EXPECT_GT(f["splash"].decay_seconds, 0.6);
  EXPECT_GT(f["gong"].decay_seconds, 2.0);
  EXPECT_LT(f["gong"].centroid_hz, 3000.0);
  // Wood is a low knock; sizzle is brighter than the typical closed hat; muted and lo-fi are darker.
  EXPECT_LT(f["wood"].centroid_hz, 3000.0);
  EXPECT_GT(f["sizzle"].centroid_hz, closedCentroid);
  EXPECT_LT(f["muted"].centroid_hz, closedCentroid);
  EXPECT_LT(f["lo-fi"].centroid_hz, closedCentroid);
  // Rain: a long, bright drizzle. Sweep: its brightness falls (first 0.1 s against the rest). Bitcrush: more
  // spread over the band than the typical crash. Ufo: a long, tonal hover.
  EXPECT_GT(f["rain"].decay_seconds, 1.5);
  EXPECT_GT(f["rain"].centroid_hz, 8000.0);
  EXPECT_GT(f["sweep"].early_centroid_hz, 2 * f["sweep"].late_centroid_hz);
  EXPECT_GT(f["bitcrush"].flatness, Median(crashFlatness));
  EXPECT_GT(f["ufo"].decay_seconds, 2.0);
  EXPECT_LT(f["ufo"].flatness, 0.06);
  // Rings that keep ringing.
  for (const char* name : {"spring", "bells", "plate", "glass rain"})
    EXPECT_GT(f[name].decay_seconds, 1.0) << name;
}

// The second "vantor", which no browser entry reaches, is a preset of its own, not a copy of the first.
TEST(PresetSound, SecondVantorSoundsDifferent)
{
  const auto& second = RowNamed("vantor", 1);
  EXPECT_EQ(second.index, 62);
  const auto m = MeasureAll({&RowNamed("vantor"), &second}, kRenderSeconds);
  EXPECT_NE(m[0].figures.centroid_hz, m[1].figures.centroid_hz);
  EXPECT_NE(m[0].figures.decay_seconds, m[1].figures.decay_seconds);
}
