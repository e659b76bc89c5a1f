// The built-in noise recordings against their generator: regeneration gives the embedded bytes, and
// each recording has the colour its name promises, level, balance and a seamless loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Ondrel/blocks/svf.h"
#include "noise/noise_bank.h"
#include "noise/noise_recordings.h"
#include "noise_recording_gen.h"

namespace
{

constexpr double kRate = 44100.0;

struct Channels
{
  std::vector<double> l, r;
};

// Decoded at unit gain, in 24-bit full-scale units (+-1).
Channels decode(size_t type)
{
  const auto image = vq::noise_recording_image(type);
  Channels c;
  for (const ondrel::Stereo& f : vq::decode_noise_recording(image.data(), image.size(), 0.5))
  {
    c.l.push_back(f.l);
    c.r.push_back(f.r);
  }
  return c;
}

// Energy through a band-pass of constant relative width (about an octave) at each centre, in dB:
// four band-pass stages in a row, so that steep spectra do not leak in through the skirts. Twice round
// the loop, the first pass settling the filters.
std::vector<double> band_levels(const std::vector<double>& x, const std::vector<double>& centres)
{
  std::vector<double> levels;
  for (const double fc : centres)
  {
    ondrel::Svf bp[4];
    double energy = 0.0;
    for (int pass = 0; pass < 2; ++pass)
      for (const double v : x)
      {
        double y = v;
        for (ondrel::Svf& stage : bp)
          y = stage.band_pass(y, fc, 1.2, kRate);
        if (pass == 1) energy += y * y;
      }
    levels.push_back(10.0 * std::log10(energy / static_cast<double>(x.size())));
  }
  return levels;
}

// Least-squares slope of the levels over octaves (the centres double each step).
double slope_per_octave(const std::vector<double>& levels)
{
  const double n = static_cast<double>(levels.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < levels.size(); ++i)
  {
    const double x = static_cast<double>(i);
    sx += x;
    sy += levels[i];
    sxx += x * x;
    sxy += x * levels[i];
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

const char* label(size_t type)
{
  return noisegen::recording_info(type).label;
}

} // namespace

TEST(NoiseGenerator, RegenerationReproducesTheEmbeddedImages)
{
  for (size_t type = 0; type < noisegen::kNumRecordings; ++type)
  {
    SCOPED_TRACE(label(type));
    const std::vector<uint8_t> generated = noisegen::generate_noise_recording(type);
    const auto embedded = vq::noise_recording_image(type);
    ASSERT_EQ(generated.size(), embedded.size());
    EXPECT_TRUE(std::equal(generated.begin(), generated.end(), embedded.begin()));
  }
  EXPECT_THROW(noisegen::generate_noise_recording(noisegen::kNumRecordings), std::out_of_range);
}

TEST(NoiseGenerator, RecordingsAreCentredBalancedUnclippedAndSimilarlyLoud)
{
  for (size_t type = 0; type < noisegen::kNumRecordings; ++type)
  {
    SCOPED_TRACE(label(type));
    const Channels c = decode(type);
    const double n = static_cast<double>(c.l.size());
    double sum_l = 0, sum_r = 0, sq_l = 0, sq_r = 0, cross = 0, peak = 0;
    for (size_t i = 0; i < c.l.size(); ++i)
    {
      sum_l += c.l[i];
      sum_r += c.r[i];
      sq_l += c.l[i] * c.l[i];
      sq_r += c.r[i] * c.r[i];
      cross += c.l[i] * c.r[i];
      peak = std::max({peak, std::fabs(c.l[i]), std::fabs(c.r[i])});
    }
    const double rms_db_l = 10.0 * std::log10(sq_l / n), rms_db_r = 10.0 * std::log10(sq_r / n);
    const double correlation = cross / std::sqrt(sq_l * sq_r);
    std::printf("%-12s rms %.2f / %.2f dBFS  peak %.3f  L/R correlation %.3f\n", label(type), rms_db_l,
                rms_db_r, peak, correlation);
    EXPECT_LT(std::fabs(sum_l / n), 1e-6);
    EXPECT_LT(std::fabs(sum_r / n), 1e-6);
    EXPECT_NEAR(rms_db_l, -18.5, 1.0);
    EXPECT_NEAR(rms_db_r, -18.5, 1.0);
    EXPECT_LT(peak, 0.95);
    // Related but not identical channels, so that the width control has something to work on.
    EXPECT_GT(correlation, 0.3);
    EXPECT_LT(correlation, 0.9);
  }
}

TEST(NoiseGenerator, TheLoopPointIsAnOrdinaryStep)
{
  for (size_t type = 0; type < noisegen::kNumRecordings; ++type)
  {
    SCOPED_TRACE(label(type));
    const Channels c = decode(type);
    for (const std::vector<double>* x : {&c.l, &c.r})
    {
      std::vector<double> steps;
      for (size_t i = 1; i < x->size(); ++i)
        steps.push_back(std::fabs((*x)[i] - (*x)[i - 1]));
      std::sort(steps.begin(), steps.end());
      const double wrap = std::fabs(x->front() - x->back());
      EXPECT_LT(wrap, steps[steps.size() * 995 / 1000]);
    }
  }
}

TEST(NoiseGenerator, EachRecordingHasTheColourOfItsName)
{
  const std::vector<double> centres = {125, 250, 500, 1000, 2000, 4000, 8000, 16000};
  std::vector<std::vector<double>> levels;
  for (size_t type = 0; type < noisegen::kNumRecordings; ++type)
  {
    levels.push_back(band_levels(decode(type).l, centres));
    std::printf("%-12s", label(type));
    for (const double v : levels.back())
      std::printf(" %6.1f", v);
    std::printf("  dB per octave band 125 Hz..16 kHz\n");
  }
  auto slope = [&](size_t type, size_t from, size_t to) {
    return slope_per_octave(std::vector<double>(levels[type].begin() + from, levels[type].begin() + to + 1));
  };
  enum
  {
    k125,
    k250,
    k500,
    k1k,
    k2k,
    k4k,
    k8k,
    k16k
  };

  // Octave bands: white rises 3 dB per octave, pink is level, the rest tilt or bend as named. The bands
  // near the top are measured narrower than they are (the filters are prewarped), so white is judged
  // below them.
  EXPECT_NEAR(slope(0, k125, k4k), 3.0, 0.5) << "white";
  EXPECT_NEAR(slope(1, k125, k8k), 0.0, 0.7) << "pink";
  EXPECT_LT(slope(4, k250, k16k), -2.0) << "black: dark above its low band";
  EXPECT_GT(slope(6, k500, k8k), 12.0) << "ultraviolet: steeply rising";
  EXPECT_GT(slope(3, k500, k4k), 6.0) << "silver: bright";
  EXPECT_GT(levels[3][k16k], levels[3][k4k]) << "silver: still rising at the top";

  // Magenta: lows and highs with the mids scooped out.
  EXPECT_LT(levels[2][k2k], levels[2][k250] - 12.0);
  EXPECT_LT(levels[2][k2k], levels[2][k16k] - 6.0);
  // Yellow: a mid band.
  const auto& y = levels[5];
  EXPECT_EQ(std::max_element(y.begin(), y.end()) - y.begin(), k2k);
  EXPECT_GT(y[k2k], y[k125] + 20.0);
  EXPECT_GT(y[k2k], y[k16k] + 10.0);
  // Black: sub-audio removed, so its energy peaks above 31 Hz rather than at the bottom.
  const std::vector<double> lows = band_levels(decode(4).l, {16, 31, 63, 125});
  EXPECT_LT(lows[0], lows[2] - 10.0);
  EXPECT_LT(lows[1], lows[2]);
}
