// The recordings are shaped white noise. Every filter is fixed-point (Q30 coefficients, 128-bit
// products, fixed rounding), every coefficient an integer literal, so no floating-point library call
// can make two machines disagree. Each recording is filtered as a loop (the chain runs over it twice and
// keeps the second pass), so its last frame leads into its first like any other pair of frames.
#include "noise_recording_gen.h"

#include <array>
#include <stdexcept>
#include <string>

namespace noisegen
{
namespace
{

using i64 = int64_t;
using i128 = __int128;

constexpr uint32_t kSampleRate = 44100;
constexpr int kFracBits = 30;

// RMS and peak targets in 24-bit steps: about -18.5 dBFS RMS, peaks at most 90 % of full scale.
constexpr i64 kTargetRms = 1000000;
constexpr i64 kPeakLimit = 7549746;

constexpr std::array<RecordingInfo, kNumRecordings> kRecordings = {{
    {"white", 42678},
    {"pink", 85331},
    {"magenta", 36082},
    {"silver", 24055},
    {"black", 72164},
    {"yellow", 36082},
    {"ultraviolet", 31344},
}};

// One-pole coefficients a = 1 - exp(-2 pi fc / 44100) in Q30, worked out once and written down here.
constexpr i64 kCoef20Hz = 3055291;
constexpr i64 kCoef30Hz = 4579674;
constexpr i64 kCoef100Hz = 15189763;
constexpr i64 kCoef400Hz = 59481870;
constexpr i64 kCoef700Hz = 101920700;
constexpr i64 kCoef3000Hz = 373463903;
constexpr i64 kCoef5000Hz = 547097416;

// SplitMix64: tiny, and its output is defined bit for bit.
struct SplitMix
{
  uint64_t state;
  uint64_t next()
  {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Sum of four uniform values: close to Gaussian, but bounded at +-2^30, so white never clips.
  i64 white()
  {
    i64 sum = 0;
    for (int i = 0; i < 4; ++i)
      sum += static_cast<i64>(next() >> 35) - (i64{1} << 28);
    return sum;
  }
};

// Q30 product with rounding toward +infinity at the half; >> on a negative value floors in C++20.
i64 mulq(i64 coef, i64 x)
{
  const i128 p = static_cast<i128>(coef) * x;
  return static_cast<i64>((p + (i128{1} << (kFracBits - 1))) >> kFracBits);
}

struct LowPass
{
  i64 a = 0;
  i64 y = 0;
  i64 step(i64 x)
  {
    y += mulq(a, x - y);
    return y;
  }
};

struct HighPass
{
  LowPass lp;
  i64 step(i64 x) { return x - lp.step(x); }
};

// One channel's colouring filter for one noise type.
class Shaper
{
public:
  explicit Shaper(size_t type) : type_(type)
  {
    switch (type_)
    {
    case 1: // pink: DC blocker
      hp_[0].lp.a = kCoef20Hz;
      break;
    case 2: // magenta: two-pole low band and two-pole high band
      lp_[0].a = lp_[1].a = kCoef400Hz;
      hp_[0].lp.a = hp_[1].lp.a = kCoef5000Hz;
      hp_[2].lp.a = kCoef20Hz;
      break;
    case 3: // silver: two-pole high-pass
      hp_[0].lp.a = hp_[1].lp.a = kCoef3000Hz;
      break;
    case 4: // black: -6 dB/octave from 100 Hz, two-pole high-pass at 30 Hz
      lp_[0].a = kCoef100Hz;
      hp_[0].lp.a = hp_[1].lp.a = kCoef30Hz;
      break;
    case 5: // yellow: two-pole band from 700 Hz to 3 kHz
      hp_[0].lp.a = hp_[1].lp.a = kCoef700Hz;
      lp_[0].a = lp_[1].a = kCoef3000Hz;
      hp_[2].lp.a = kCoef20Hz;
      break;
    default:
      break;
    }
  }

  i64 step(i64 x)
  {
    i64 y = x;
    switch (type_)
    {
    case 0: // white: flat
      break;
    case 1:
    {
      // pink: -3 dB/octave from three one-pole sections in parallel (the well-known economy
      // pinking filter), accurate within half a decibel across the audio band at 44100 Hz.
      p0_ = mulq(1071218531, p0_) + mulq(106349833, x);
      p1_ = mulq(1034013377, p1_) + mulq(318382060, x);
      p2_ = mulq(612032840, p2_) + mulq(1130318677, x);
      y = hp_[0].step(p0_ + p1_ + p2_ + mulq(198427489, x));
      break;
    }
    case 2:
    {
      const i64 lows = lp_[1].step(lp_[0].step(x));
      const i64 highs = hp_[1].step(hp_[0].step(x));
      y = hp_[2].step(3 * lows + highs);
      break;
    }
    case 3:
      // sizzle: the two-pole high band plus half the first difference, which keeps rising to the top
      y = hp_[1].step(hp_[0].step(x)) + (x - x1_) / 2;
      break;
    case 4:
      y = hp_[1].step(hp_[0].step(lp_[0].step(x)));
      break;
    case 5:
      y = hp_[2].step(lp_[1].step(lp_[0].step(hp_[1].step(hp_[0].step(x)))));
      break;
    case 6:
      // ultraviolet: second difference, +12 dB/octave
      y = x - 2 * x1_ + x2_;
      break;
    default:
      break;
    }
    x2_ = x1_;
    x1_ = x;
    return y;
  }

private:
  size_t type_;
  std::array<LowPass, 2> lp_{};
  std::array<HighPass, 3> hp_{};
  i64 p0_ = 0, p1_ = 0, p2_ = 0;
  i64 x1_ = 0, x2_ = 0;
};

// Division rounded to nearest, halves away from zero; den > 0.
i128 div_round(i128 num, i128 den)
{
  return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

i128 isqrt(i128 v)
{
  // Bit-by-bit square root: exact floor of the root.
  i128 result = 0;
  i128 bit = i128{1} << 124;
  while (bit > v)
    bit >>= 2;
  while (bit != 0)
  {
    if (v >= result + bit)
    {
      v -= result + bit;
      result = (result >> 1) + bit;
    }
    else
      result >>= 1;
    bit >>= 2;
  }
  return result;
}

void put_u16(std::vector<uint8_t>& out, uint32_t v)
{
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
  put_u16(out, v & 0xFFFF);
  put_u16(out, v >> 16);
}

void put_tag(std::vector<uint8_t>& out, const char* tag)
{
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(tag[i]));
}

void put_i24(std::vector<uint8_t>& out, i64 v)
{
  const uint32_t u = static_cast<uint32_t>(v) & 0xFFFFFF;
  out.push_back(static_cast<uint8_t>(u & 0xFF));
  out.push_back(static_cast<uint8_t>((u >> 8) & 0xFF));
  out.push_back(static_cast<uint8_t>((u >> 16) & 0xFF));
}

// The shaped stereo samples of one recording, interleaved, already scaled to 24 bits.
std::vector<i64> shaped_samples(size_t type, uint32_t frames)
{
  SplitMix rng{0x51E7A1C0DE000000ull + type};
  std::vector<i64> a(frames), b(frames);
  for (uint32_t i = 0; i < frames; ++i)
  {
    a[i] = rng.white();
    b[i] = rng.white();
  }

  // Partly shared content: the channels differ (width matters) without sounding hollow in mono.
  std::vector<i64> out(2 * static_cast<size_t>(frames));
  Shaper left(type), right(type);
  for (int pass = 0; pass < 2; ++pass)
  {
    for (uint32_t i = 0; i < frames; ++i)
    {
      const i64 l = left.step(3 * a[i] + b[i]);
      const i64 r = right.step(3 * b[i] + a[i]);
      if (pass == 1)
      {
        out[2 * i] = l;
        out[2 * i + 1] = r;
      }
    }
  }

  // Zero mean per channel, then one gain for both channels: the target RMS unless that would push a
  // peak beyond the limit.
  for (size_t ch = 0; ch < 2; ++ch)
  {
    i128 sum = 0;
    for (uint32_t i = 0; i < frames; ++i)
      sum += out[2 * i + ch];
    const i64 mean = static_cast<i64>(div_round(sum, frames));
    for (uint32_t i = 0; i < frames; ++i)
      out[2 * i + ch] -= mean;
  }
  i128 sum_sq = 0;
  i64 peak = 1;
  for (const i64 v : out)
  {
    sum_sq += static_cast<i128>(v) * v;
    const i64 mag = v < 0 ? -v : v;
    if (mag > peak) peak = mag;
  }
  i128 rms = isqrt(sum_sq / static_cast<i128>(out.size()));
  if (rms < 1) rms = 1;
  i128 num = kTargetRms;
  i128 den = rms;
  if (static_cast<i128>(peak) * kTargetRms > static_cast<i128>(kPeakLimit) * rms)
  {
    num = kPeakLimit;
    den = peak;
  }
  for (i64& v : out)
    v = static_cast<i64>(div_round(static_cast<i128>(v) * num, den));
  return out;
}

} // namespace

const RecordingInfo& recording_info(size_t type)
{
  if (type >= kNumRecordings)
    throw std::out_of_range("noise recording type " + std::to_string(type) + " does not exist");
  return kRecordings[type];
}

std::vector<uint8_t> generate_noise_recording(size_t type)
{
  const RecordingInfo& info = recording_info(type);
  const uint32_t data_bytes = info.frames * 6;
  constexpr uint32_t kListBody = 40;
  const uint32_t file_bytes = 80 + data_bytes + 8 + kListBody;

  std::vector<uint8_t> out;
  out.reserve(file_bytes);
  put_tag(out, "RIFF");
  put_u32(out, file_bytes - 8);
  put_tag(out, "WAVE");

  put_tag(out, "JUNK");
  put_u32(out, 28);
  for (int i = 0; i < 28; ++i)
    out.push_back(0);

  put_tag(out, "fmt ");
  put_u32(out, 16);
  put_u16(out, 1); // integer PCM
  put_u16(out, 2);
  put_u32(out, kSampleRate);
  put_u32(out, kSampleRate * 6);
  put_u16(out, 6);
  put_u16(out, 24);

  put_tag(out, "data");
  put_u32(out, data_bytes);
  for (const i64 v : shaped_samples(type, info.frames))
    put_i24(out, v);

  // An INFO list naming the noise; readers that do not know it skip it.
  put_tag(out, "LIST");
  put_u32(out, kListBody);
  put_tag(out, "INFO");
  put_tag(out, "INAM");
  put_u32(out, kListBody - 12);
  std::string name = std::string(info.label) + " noise";
  name.resize(kListBody - 12, '\0');
  for (const char c : name)
    out.push_back(static_cast<uint8_t>(c));

  if (out.size() != file_bytes) throw std::logic_error("noise recording image has the wrong size");
  return out;
}

} // namespace noisegen
