// The figures the design tool and the preset checks rely on, measured on signals whose answers are known,
// and the files the tool writes.
#include "../support/ScratchFolder.h"
#include "ImageFiles.h"
#include "PresetMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>

using namespace presetdesign;

namespace
{
// A sine of the given frequency whose amplitude falls by `dbPerSecond`, `seconds` long.
StereoRender DecayingSine(double hz, double dbPerSecond, double seconds, double amplitude = 0.5)
{
  StereoRender r;
  const int n = static_cast<int>(seconds * kRenderRate);
  for (int i = 0; i < n; ++i)
  {
    const double t = static_cast<double>(i) / kRenderRate;
    const double x =
        amplitude * std::pow(10.0, -dbPerSecond * t / 20) * std::sin(2 * std::numbers::pi * hz * t);
    r.left.push_back(x);
    r.right.push_back(x);
  }
  return r;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

uint32_t Be32(const std::vector<uint8_t>& b, size_t at)
{
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
} // namespace

// Decay to -40 dB: 40 / (dB per second) seconds after the start, where the loudest moment is.
TEST(PresetMeasure, DecayCentroidAndPeakOfKnownSignals)
{
  struct Case
  {
    double hz;
    double dbPerSecond;
    double decay;
    double centroidTolerance;
  };
  const Case cases[] = {
      {1000, 40, 1.0, 60}, {5000, 80, 0.5, 150}, {300, 20, 2.0, 60}, {12000, 400, 0.1, 400}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.hz);
    const auto fig = MeasureRender(DecayingSine(c.hz, c.dbPerSecond, 3.0));
    EXPECT_TRUE(fig.finite);
    EXPECT_NEAR(fig.decay_seconds, c.decay, 0.011);
    EXPECT_NEAR(fig.centroid_hz, c.hz, c.centroidTolerance);
    EXPECT_NEAR(fig.peak, 0.5, 0.01);
    EXPECT_EQ(fig.clip_share, 0.0);
  }
}

// A pure tone is as far from flat as a spectrum gets; white noise's power per bin is exponentially
// distributed, whose geometric mean is e^-0.5772 (0.56) of its arithmetic mean.
TEST(PresetMeasure, FlatnessTellsToneFromNoise)
{
  EXPECT_LT(MeasureRender(DecayingSine(3000, 10, 1.0)).flatness, 0.02);
  StereoRender noise;
  uint64_t state = 12345;
  for (int i = 0; i < kRenderRate; ++i)
  {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const double x = 0.3 * (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5);
    noise.left.push_back(x);
    noise.right.push_back(x);
  }
  EXPECT_NEAR(MeasureRender(noise).flatness, 0.56, 0.05);
}

// The first 0.1 s against the rest: a tone that drops from 8 kHz to 1 kHz after 0.2 s.
TEST(PresetMeasure, EarlyAndLateBrightness)
{
  auto r = DecayingSine(8000, 0, 0.2);
  const auto low = DecayingSine(1000, 0, 0.8);
  r.left.insert(r.left.end(), low.left.begin(), low.left.end());
  r.right.insert(r.right.end(), low.right.begin(), low.right.end());
  const auto fig = MeasureRender(r);
  EXPECT_NEAR(fig.early_centroid_hz, 8000, 200);
  EXPECT_LT(fig.late_centroid_hz, 3000);
  EXPECT_GT(fig.late_centroid_hz, 1000);
}

TEST(PresetMeasure, DecayStopsAtTheEndOfTheRender)
{
  EXPECT_NEAR(MeasureRender(DecayingSine(1000, 5, 2.0)).decay_seconds, 2.0, 0.006);
}

TEST(PresetMeasure, ClippedNonFiniteAndSilentRenders)
{
  auto loud = DecayingSine(1000, 0, 1.0, 2.0);
  for (auto* ch : {&loud.left, &loud.right})
    for (double& x : *ch)
      x = std::fmax(-0.95, std::fmin(0.95, x));
  const auto clipped = MeasureRender(loud);
  EXPECT_GT(clipped.clip_share, 0.5);
  EXPECT_EQ(clipped.peak, 0.95);

  auto broken = DecayingSine(1000, 10, 0.5);
  broken.right[100] = std::nan("");
  EXPECT_FALSE(MeasureRender(broken).finite);

  StereoRender silent;
  silent.left.assign(4410, 0.0);
  silent.right.assign(4410, 0.0);
  const auto quiet = MeasureRender(silent);
  EXPECT_EQ(quiet.peak, 0.0);
  EXPECT_EQ(quiet.centroid_hz, 0.0);
}

TEST(PresetMeasure, SpectrogramPutsASineInItsBand)
{
  const auto gram = Spectrogram(DecayingSine(1000, 0, 1.0), 8, 64);
  ASSERT_EQ(gram.size(), 8u);
  // Bands are logarithmic from 40 Hz to 20 kHz: 1 kHz falls in band 64 * ln(25) / ln(500).
  const int expected = static_cast<int>(64 * std::log(1000.0 / 40) / std::log(20000.0 / 40));
  for (const auto& column : gram)
  {
    const int loudest = static_cast<int>(std::max_element(column.begin(), column.end()) - column.begin());
    EXPECT_NEAR(loudest, expected, 1);
  }
}

// The PNG is read back: signature, header, the stored deflate blocks rebuilding every row, and each
// chunk's CRC as any viewer checks it.
TEST(PresetMeasure, PngHoldsTheImageUncompressed)
{
  RgbImage image(300, 250);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.Set(x, y, uint8_t(x), uint8_t(y), uint8_t(x ^ y));
  const vqtest::ScratchFolder folder("vq-preset-measure");
  const std::string path = (folder / "image.png").string();
  ASSERT_TRUE(WritePng(path, image));
  const auto b = ReadFile(path);
  const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_GT(b.size(), 33u);
  EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), b.begin()));
  EXPECT_EQ(Be32(b, 16), 300u);
  EXPECT_EQ(Be32(b, 20), 250u);

  std::vector<uint8_t> idat;
  for (size_t at = 8; at + 12 <= b.size();)
  {
    const uint32_t len = Be32(b, at);
    const std::string type(b.begin() + at + 4, b.begin() + at + 8);
    uint32_t crc = ~0u;
    for (size_t i = at + 4; i < at + 8 + len; ++i)
    {
      crc ^= b[i];
      for (int k = 0; k < 8; ++k)
        crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    EXPECT_EQ(~crc, Be32(b, at + 8 + len)) << type;
    if (type == "IDAT") idat.insert(idat.end(), b.begin() + at + 8, b.begin() + at + 8 + len);
    at += 12 + len;
  }
  // zlib header, then stored blocks: a flag byte, LEN, NLEN, the bytes.
  std::vector<uint8_t> raw;
  size_t at = 2;
  bool last = false;
  while (!last && at + 5 <= idat.size())
  {
    last = idat[at] & 1;
    const size_t len = idat[at + 1] | (idat[at + 2] << 8);
    EXPECT_EQ((len ^ (idat[at + 3] | (idat[at + 4] << 8))), 0xFFFFu);
    raw.insert(raw.end(), idat.begin() + at + 5, idat.begin() + at + 5 + len);
    at += 5 + len;
  }
  ASSERT_EQ(raw.size(), size_t(250) * (300 * 3 + 1));
  const size_t row = 300 * 3 + 1;
  EXPECT_EQ(raw[row * 7], 0);                  // filter byte of row 7
  EXPECT_EQ(raw[row * 7 + 1 + 3 * 20], 20);    // red of pixel (20, 7)
  EXPECT_EQ(raw[row * 7 + 1 + 3 * 20 + 1], 7); // green
  EXPECT_EQ(raw[row * 7 + 1 + 3 * 20 + 2], 20 ^ 7);
}

TEST(PresetMeasure, WavHeaderAndSamples)
{
  const vqtest::ScratchFolder folder("vq-preset-measure");
  const std::string path = (folder / "sound.wav").string();
  ASSERT_TRUE(WriteWav16(path, {0.5, -1.5, 0.0}, {-0.25, std::nan(""), 1.0}, 44100));
  const auto b = ReadFile(path);
  ASSERT_EQ(b.size(), 44u + 12u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  auto sample = [&](int i) { return int16_t(b[44 + 2 * i] | (b[45 + 2 * i] << 8)); };
  EXPECT_EQ(sample(0), 16384); // 0.5, rounded
  EXPECT_EQ(sample(1), -8192);
  EXPECT_EQ(sample(2), -32767); // clipped
  EXPECT_EQ(sample(3), 0);      // NaN written as silence
  EXPECT_EQ(sample(5), 32767);
}
