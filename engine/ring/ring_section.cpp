/*
 * Runs the ring stage, one frame per call. process steps the three smoothers, picks one of the
 * four characters by type and scales its pair by the smoothed volume and 2. Each character is
 * ring_shape over its own table of line constants; chime raises the cubed tone to the ninth power,
 * the others use the cube. ring_shape turns T and the rate into five read offsets, caches them in
 * offset_cache, and steps each line through ring_line_step. The lines are sized once in the
 * constructor; reset and skip_silent_lines change only contents and positions, so the size assert
 * in ring_line_step keeps holding.
 */
#include "ring/ring_section.h"

#include <cassert>
#include <cmath>

#include "lib/convert.h"

namespace vq
{

RingSection::RingSection()
{
  static_assert(kLineLength > 0, "a ring line of length 0 has no wrap");
  for (auto& line : lines)
    line = ondrel::FixedSizeDelay::with_length(kLineLength);
}

ondrel::Stereo RingSection::process(ondrel::Stereo y, double rate)
{
  // The smoothers step before the type check, so their values keep moving toward their targets
  // even while an out-of-range type gives silence.
  const double t = tone_smoothed.step(tone);
  const double v = vol_smoothed.step(vol);
  const double len = length_smoothed.step(length);

  if (type >= kTypeCount) return {0.0, 0.0};

  // For example, a smoothed tone of 0.5 gives tc = 0.125, and chime then uses 0.125³ ≈ 0.00195.
  const double tc = t * t * t;
  ondrel::Stereo out;
  switch (type)
  {
  case 0:
    out = ring_chime(*this, y.l, y.r, tc, len, rate);
    break;
  case 1:
    out = ring_clang(*this, y.l, y.r, tc, len, rate);
    break;
  case 2:
    out = ring_clatter(*this, y.l, y.r, tc, len, rate);
    break;
  default:
    out = ring_jangle(*this, y.l, y.r, tc, len, rate);
    break;
  }
  return out * v * 2.0;
}

void RingSection::reset()
{
  for (auto& line : lines)
    line.clear();
  // Cleared lines count as silent at once, so lines_silent() is true right after a reset.
  quiet_frames = kLineLength;
}

void RingSection::skip_silent_lines(uint64_t frames)
{
  for (auto& line : lines)
    line.position = (line.position + frames) % kLineLength;
}

double ring_line_step(ondrel::FixedSizeDelay& line, double x, double h, uint64_t offset)
{
  constexpr uint64_t n = RingSection::kLineLength;
  assert(line.buffer.size() == n);
  // The position advances before the write, so the new sum lands one slot past the previous one.
  line.position = (line.position + 1) % n;
  // The previous step's feedback plus the new input; this sum is both stored and returned.
  const double w = line.value + x;
  line.buffer[line.position] = w;
  // A saturated offset makes the sum wrap at 2^64; the line length divides 2^64, so the index is
  // still (position + offset) mod n.
  line.value = h * line.buffer[(line.position + offset) % n];
  return w;
}

namespace
{

// Per line: offset = floor(rate × (1 − 1 / (a × T + b))).
struct RingLineConstants
{
  double a;
  double b;
};

using RingTypeTable = std::array<RingLineConstants, RingSection::kLineCount>;

constexpr RingTypeTable kChime = {{{4500, 1000}, {5300, 1452}, {3200, 1230}, {5400, 1101}, {3500, 1532}}};
constexpr RingTypeTable kClang = {
    {{10400, 1130}, {13200, 1232}, {11300, 1330}, {12000, 1231}, {10300, 1442}}};
constexpr RingTypeTable kClatter = {
    {{1500, 1100}, {93000, 11452}, {1200, 1130}, {10000, 11101}, {9100, 11532}}};
constexpr RingTypeTable kJangle = {
    {{14940, 900}, {13030, 1004}, {12400, 1102}, {11040, 1201}, {10240, 1303}}};

// Lines 1 and 2 take the left input, 3 and 4 the right, 5 their mean; every second line feeds back
// inverted.
constexpr std::array<double, RingSection::kLineCount> kSigns = {1.0, -1.0, 1.0, -1.0, 1.0};

ondrel::Stereo ring_shape(RingSection& section, const RingTypeTable& table, double left, double right,
                          double T, double length_smoothed, double rate)
{
  // Length 0 gives a feedback gain of 0.5, length 1 gives 0.95.
  const double g = length_smoothed * 0.45 + 0.5;
  auto& cache = section.offset_cache;
  // A NaN T or rate never equals itself, so it is always recomputed.
  if (cache.constants != &table || !(cache.T == T) || !(cache.rate == rate))
  {
    for (int i = 0; i < RingSection::kLineCount; ++i)
      cache.offsets[i] = saturating_u64(std::floor(rate * (1.0 - 1.0 / (table[i].a * T + table[i].b))));
    // The table's address is part of the key, so a change of type recomputes the offsets even when
    // T and the rate are unchanged.
    cache.constants = &table;
    cache.T = T;
    cache.rate = rate;
  }
  const double inputs[RingSection::kLineCount] = {left, left, right, right, (left + right) * 0.5};
  double w[RingSection::kLineCount];
  for (int i = 0; i < RingSection::kLineCount; ++i)
    w[i] = ring_line_step(section.lines[i], inputs[i], kSigns[i] * g, cache.offsets[i]);
  return {(w[0] + w[1]) * 0.4 + w[4] * 0.2, (w[2] + w[3]) * 0.4 + w[4] * 0.2};
}

} // namespace

ondrel::Stereo ring_chime(RingSection& section, double left, double right, double tc, double length_smoothed,
                          double rate)
{
  // Chime cubes once more: its lines follow the ninth power of the smoothed tone.
  return ring_shape(section, kChime, left, right, tc * tc * tc, length_smoothed, rate);
}

ondrel::Stereo ring_clang(RingSection& section, double left, double right, double tc, double length_smoothed,
                          double rate)
{
  return ring_shape(section, kClang, left, right, tc, length_smoothed, rate);
}

ondrel::Stereo ring_clatter(RingSection& section, double left, double right, double tc,
                            double length_smoothed, double rate)
{
  return ring_shape(section, kClatter, left, right, tc, length_smoothed, rate);
}

ondrel::Stereo ring_jangle(RingSection& section, double left, double right, double tc, double length_smoothed,
                           double rate)
{
  return ring_shape(section, kJangle, left, right, tc, length_smoothed, rate);
}

} // namespace vq
