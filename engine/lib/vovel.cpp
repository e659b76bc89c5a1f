#include "lib/vovel.h"

#include <cmath>

#include "Ondrel/blocks/exact_math.h"

namespace vq
{
namespace
{

constexpr double kShortestSegment = 0.0001; // seconds

void envelope_step(VovelSection& v, const VovelBlock& block)
{
  if (v.attacking)
  {
    const double next = v.envelope + block.attack_step;
    // The step that would carry the envelope above 1 is not taken: the decay starts from just below.
    if (next <= 1.0)
      v.envelope = next;
    else
      v.attacking = false;
  }
  else if (v.envelope != 0.0)
  {
    const double next = v.envelope - block.decay_step;
    // Rests at the remainder below one step rather than going negative.
    if (next >= 0.0) v.envelope = next;
  }
}

double quality(uint64_t type)
{
  switch (type)
  {
  case kVovelHoot:
    return 3.0;
  case kVovelHoller:
    return 1.2;
  default:
    return 2.0;
  }
}

struct Bands
{
  double lp1, bp2, bp3, hp4;
};

// Both channels' formant filters: each formant's left and right filters run as one stereo pair.
std::array<Bands, 2> filter_channels(VovelSection& v, ondrel::Stereo x, double q, double sr)
{
  const std::array<double, 5>& f = v.formants;
  const ondrel::Stereo lp1 = ondrel::Svf::low_pass(v.left.low_pass_1, v.right.low_pass_1, x, f[0], q, sr);
  const ondrel::Stereo bp2 = ondrel::Svf::band_pass(v.left.band_pass_2, v.right.band_pass_2, x, f[1], q, sr);
  const ondrel::Stereo bp3 = ondrel::Svf::band_pass(v.left.band_pass_3, v.right.band_pass_3, x, f[2], q, sr);
  const ondrel::Stereo hp4 = ondrel::Svf::high_pass(v.left.high_pass_4, v.right.high_pass_4, x, f[3], q, sr);
  return {Bands{lp1.l, bp2.l, bp3.l, hp4.l}, Bands{lp1.r, bp2.r, bp3.r, hp4.r}};
}

double channel_output(VovelChannel& ch, const Bands& b, double x, uint64_t type, double p, double c5)
{
  if (type == kVovelHoller) return 0.4 * (0.3 * x * p + b.hp4 + 1.2 * b.bp3 + 1.5 * b.bp2 + 2.0 * b.lp1);
  const double s = 0.6 * b.hp4 + 1.2 * b.bp3 + 1.5 * b.bp2 + b.lp1;
  ch.smoothed_out = c5 * s + (1.0 - c5) * ch.smoothed_out;
  if (type == kVovelHoot) return b.hp4 * 0.5 + ch.smoothed_out;
  return p * (b.hp4 * 0.5) + ch.smoothed_out;
}

} // namespace

void vovel_reset(VovelSection& v)
{
  for (VovelChannel* ch : {&v.left, &v.right})
  {
    ch->low_pass_1.clear();
    ch->band_pass_2.clear();
    ch->band_pass_3.clear();
    ch->high_pass_4.clear();
    ch->smoothed_out = 0.0;
  }
  v.envelope = 0.0;
  v.attacking = true;
}

double vovel_output_coefficient(double f5, double sr)
{
  const double ratio = f5 / (0.5 * sr);
  const double c5 = ratio * ratio;
  // The one-pole diverges once its coefficient reaches 2, which wail and yell can drive F5 to over
  // minutes. A fifth formant that far above the Nyquist frequency means "no smoothing": pass S as is.
  if (c5 >= 2.0) return 1.0;
  return c5;
}

VovelBlock vovel_block(const VovelSection& v, double sr)
{
  // The square of the ratio, not the ratio: the glide takes minutes, which is how the section sounds.
  const double ratio = 10.0 / (0.5 * sr);
  return {
      .sr = sr,
      .attack_step = 1.0 / (ondrel::fmax(v.attack * v.attack * 0.5, kShortestSegment) * sr),
      .decay_step = 1.0 / (ondrel::fmax(v.decay * v.decay * 2.0, kShortestSegment) * sr),
      .glide = ratio * ratio,
      .q = quality(v.type),
  };
}

ondrel::Stereo vovel_render(VovelSection& v, ondrel::Stereo x, double sr)
{
  return vovel_render(v, vovel_block(v, sr), x);
}

ondrel::Stereo vovel_render(VovelSection& v, const VovelBlock& block, ondrel::Stereo x)
{
  const double sr = block.sr;
  envelope_step(v, block);
  const double p = vovel_position(v);

  const double k = block.glide;
  const std::array<double, 5> targets = vovel_targets(v.type, p);
  const size_t glided = v.type == kVovelHoller ? 4 : 5;
  for (size_t i = 0; i < glided; ++i)
    v.formants[i] = targets[i] * k + v.formants[i] * (1.0 - k);

  const double q = block.q;
  const double c5 = v.type == kVovelHoller ? 0.0 : vovel_output_coefficient(v.formants[4], sr);
  const std::array<Bands, 2> bands = filter_channels(v, x, q, sr);
  return {channel_output(v.left, bands[0], x.l, v.type, p, c5),
          channel_output(v.right, bands[1], x.r, v.type, p, c5)};
}

} // namespace vq
