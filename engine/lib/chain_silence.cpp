#include "lib/chain_silence.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "Ondrel/blocks/random.h"
#include "lib/global_chain.h"

namespace vq
{

namespace
{

using ondrel::SmoothSwitch;
using ondrel::Svf;

bool is_positive_zero(double v)
{
  return std::bit_cast<uint64_t>(v) == 0;
}

// +0.0 or -0.0, read from the bits: with denormals-are-zero on, a subnormal compares equal to 0.0 but
// is not one.
bool is_zero(double v)
{
  return (std::bit_cast<uint64_t>(v) << 1) == 0;
}

// A settled smoother: one more step toward its target leaves every bit as it is, so all further steps do.
bool settled(ondrel::Smoother s, double target)
{
  const double before = s.value;
  return std::bit_cast<uint64_t>(s.step(target)) == std::bit_cast<uint64_t>(before);
}

bool steady(const SmoothSwitch& s)
{
  return s.state == SmoothSwitch::State::On || s.state == SmoothSwitch::State::Off;
}

// Both states +0.0: fed +0.0 such a filter outputs +0.0 and keeps its states, whatever its coefficient
// (the coefficient is finite and the factors positive at every cutoff).
bool filter_at_rest(const Svf& f)
{
  return is_positive_zero(f.s1) && is_positive_zero(f.s2);
}

enum class FilterKind
{
  LowPass,
  HighPass,
};

// What `calls` calls with +0.0 input at one cutoff do to a filter at rest: its states stay +0.0, and
// only its counter and, at a refresh, its coefficient move. The last refresh of the span is made by a
// real call, so that everything the filter derives from its coefficient is what the calls would leave.
void skip_filter(Svf& f, FilterKind kind, uint64_t calls, double cutoff, double q, double sr)
{
  if (calls == 0) return;
  constexpr uint64_t k = Svf::kRefreshInterval;
  const uint64_t phase = f.counter % k;
  const uint64_t first_refresh = phase == 0 ? 0 : k - phase;
  if (first_refresh >= calls)
  {
    f.counter += calls;
    return;
  }
  const uint64_t last_refresh = first_refresh + (calls - 1 - first_refresh) / k * k;
  // A refresh from the cutoff, rate and q the filter's coefficient and factors already come from
  // changes nothing but the counter, which is the usual case once the chain has settled.
  const bool current = f.tangent_cutoff == cutoff && f.tangent_rate == sr && f.factors_q == q;
  if (!current)
  {
    f.counter = 0; // the next call refreshes
    if (kind == FilterKind::LowPass)
      f.low_pass(0.0, cutoff, q, sr);
    else
      f.high_pass(0.0, cutoff, q, sr);
  }
  f.counter = 1 + (calls - 1 - last_refresh);
}

// True when the `count` entries of a circular buffer that end at index `last` are all +0.0.
template <class Buffer> bool written_range_silent(const Buffer& buffer, uint64_t last, uint64_t count)
{
  const uint64_t size = buffer.size();
  if (size == 0) return true;
  count = std::min(count, size);
  uint64_t bits = 0;
  // The range may wrap: [last + 1 - count, last] split at the start of the buffer.
  const uint64_t head = std::min(count, last + 1);
  for (uint64_t i = last + 1 - head; i < last + 1; ++i)
    bits |= std::bit_cast<uint64_t>(buffer[i]);
  for (uint64_t i = size - (count - head); i < size; ++i)
    bits |= std::bit_cast<uint64_t>(buffer[i]);
  return bits == 0;
}

uint64_t last_written(uint64_t next, uint64_t size)
{
  return next == 0 ? size - 1 : next - 1;
}

// The ring after a computed block: frames that wrote only +0.0 into its lines are counted on; any other
// write starts the count again. A line value that is not zero will be written at the next step, so the
// lines are not scanned then.
void count_ring_quiet(RingSection& ring, uint64_t n)
{
  if (ring.type >= RingSection::kTypeCount) return; // the lines did not run
  bool silent = true;
  for (const auto& line : ring.lines)
    silent = silent && is_zero(line.value) && written_range_silent(line.buffer, line.position, n);
  ring.quiet_frames = silent ? ring.quiet_frames + n : 0;
}

bool ring_at_rest(const RingSection& ring)
{
  if (ring.type >= RingSection::kTypeCount) return true;
  if (!ring.lines_silent()) return false;
  for (const auto& line : ring.lines)
    if (!is_zero(line.value)) return false;
  return true;
}

void count_network_quiet(ResonanceNetwork& network, uint64_t n)
{
  bool silent = is_zero(network.feedback);
  for (const ResonanceBlock& stage : network.stages)
  {
    if (!silent) break;
    silent = is_zero(stage.allpass_a.value) && is_zero(stage.allpass_b.value) &&
             written_range_silent(stage.delay_line.buffer, stage.delay_line.position, n) &&
             written_range_silent(stage.allpass_a.buffer,
                                  last_written(stage.allpass_a.position, stage.allpass_a.buffer.size()), n) &&
             written_range_silent(stage.allpass_b.buffer,
                                  last_written(stage.allpass_b.position, stage.allpass_b.buffer.size()), n);
  }
  network.quiet_frames = silent ? network.quiet_frames + n : 0;
}

// Lines all +0.0 and every value the next step reads from the past zero: fed +0.0, the network writes
// +0.0, outputs zeros and leaves every value as it found it.
bool network_at_rest(const ResonanceNetwork& network)
{
  if (!network.lines_silent() || !is_zero(network.feedback)) return false;
  if (!filter_at_rest(network.high_pass_filter) || !filter_at_rest(network.low_pass_filter)) return false;
  for (const ResonanceBlock& stage : network.stages)
    if (!is_zero(stage.allpass_a.value) || !is_zero(stage.allpass_b.value)) return false;
  return true;
}

ResonanceNetwork& selected_network(ResonanceSection& resonance)
{
  switch (resonance.type)
  {
  case 0:
    return resonance.dark;
  case 1:
    return resonance.tinny;
  case 2:
    return resonance.rattly;
  default:
    return resonance.rich;
  }
}

ResonanceFilterSettings selected_filters(const ResonanceSection& resonance, double t)
{
  switch (resonance.type)
  {
  case 0:
    return ResonanceDark::filters(t);
  case 1:
    return ResonanceTinny::filters(t);
  case 2:
    return ResonanceRattly::filters(t);
  default:
    return ResonanceRich::filters(t);
  }
}

bool input_silent(const double* const* frames, uint64_t n)
{
  uint64_t bits = 0;
#pragma GCC unroll 4
  for (uint64_t i = 0; i < n; ++i)
    bits |= std::bit_cast<uint64_t>(frames[i][0]) | std::bit_cast<uint64_t>(frames[i][1]);
  return bits == 0;
}

} // namespace

bool chain_block_is_silent(const GlobalChain& chain, const double* const* frames, uint64_t n)
{
  if (!chain.silence.enabled || !chain.silence.at_rest) return false;
  if (!steady(chain.filter.on) || !steady(chain.ring_switch) || !steady(chain.resonance_switch) ||
      !steady(chain.drive.on))
    return false;
  const RingSection& ring = chain.ring;
  const ResonanceSection& res = chain.resonance;
  if (!settled(chain.filter.smoothed, chain.filter.target) ||
      !settled(chain.drive.smoothed, chain.drive.target) ||
      !settled(chain.master.smoothed, chain.master.target) || !settled(ring.tone_smoothed, ring.tone) ||
      !settled(ring.vol_smoothed, ring.vol) || !settled(ring.length_smoothed, ring.length) ||
      !settled(res.tone_smoothed, res.tone) || !settled(res.vol_smoothed, res.vol) ||
      !settled(res.decay_smoothed, res.decay))
    return false;
  // The effects' wet pairs are their zero outputs times the smoothed volume: NaN for a volume that is
  // not finite, which a switched-on effect would pass on.
  const bool ring_heard =
      chain.ring_switch.state == SmoothSwitch::State::On && ring.type < RingSection::kTypeCount;
  if (ring_heard && !std::isfinite(ring.vol_smoothed.value)) return false;
  if (chain.resonance_switch.state == SmoothSwitch::State::On && !std::isfinite(res.vol_smoothed.value))
    return false;
  return input_silent(frames, n);
}

void skip_silent_block(GlobalChain& chain, uint64_t n, double sr)
{
  // A filter whose switch rests off is not stepped by computed blocks either.
  if (chain.filter.on.is_active())
  {
    const double f = chain.filter.smoothed.value;
    const double lp_cut = filter_low_pass_cutoff(f);
    const double hp_cut = filter_high_pass_cutoff(f);
    std::array<Svf, 4>& stages = chain.filter.stages;
    skip_filter(stages[0], FilterKind::LowPass, n, lp_cut, GlobalChain::kFilterQ, sr);
    skip_filter(stages[1], FilterKind::LowPass, n, lp_cut, GlobalChain::kFilterQ, sr);
    skip_filter(stages[2], FilterKind::HighPass, n, hp_cut, GlobalChain::kFilterQ, sr);
    skip_filter(stages[3], FilterKind::HighPass, n, hp_cut, GlobalChain::kFilterQ, sr);
  }

  if (chain.ring.type < RingSection::kTypeCount) chain.ring.skip_silent_lines(n);

  ResonanceSection& res = chain.resonance;
  ResonanceNetwork& network = selected_network(res);
  network.skip_silent_lines(n);
  const ResonanceFilterSettings settings = selected_filters(res, res.tone_smoothed.value);
  skip_filter(network.high_pass_filter, FilterKind::HighPass, n, settings.high_pass_cutoff,
              settings.high_pass_q, sr);
  skip_filter(network.low_pass_filter, FilterKind::LowPass, n, settings.low_pass_cutoff, settings.low_pass_q,
              sr);
  // The rattly network draws once per frame even from silence.
  if (&network == &res.rattly) ondrel::thread_random().discard(n);
  ++chain.silence.skipped_blocks;
}

void chain_settle(GlobalChain& chain, uint64_t n)
{
  count_ring_quiet(chain.ring, n);
  ResonanceNetwork& network = selected_network(chain.resonance);
  count_network_quiet(network, n);

  bool at_rest = ring_at_rest(chain.ring) && network_at_rest(network);
  // A filter whose switch rests off is not stepped, and is cleared when the switch is next set.
  const bool filter_unheard = chain.filter.on.state == SmoothSwitch::State::Off;
  for (const Svf& stage : chain.filter.stages)
    at_rest = at_rest && (filter_unheard || filter_at_rest(stage));
  chain.silence.at_rest = at_rest;
}

} // namespace vq
