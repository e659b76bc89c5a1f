/*
 * Builds the four resonance networks from per-stage tables and runs one frame of each. The input,
 * plus the last frame's feedback, passes two state-variable filters and then four stages in
 * series; a stage_sum, or the last stage, scaled by a decay-driven factor, becomes the next
 * frame's feedback. The tone t moves the filter cutoffs, and in the tinny and rich networks it
 * also moves the stage read delays through resonance_tone_delays. The decay k sets the feedback
 * and, except in tinny, the stage gains. Output is taken from an early stage, with the right
 * channel carrying it negated.
 */
#include "lib/resonance_networks.h"

#include <cmath>

#include "Ondrel/blocks/exact_math.h"

#include "Ondrel/blocks/random.h"

namespace vq
{

namespace
{

// Seconds of allpass_a, allpass_b and the fixed read delay (0 where the tone sets the delay).
constexpr ResonanceStageTable kDarkStages = {{
    {0.0131345, 0.00622385, 0.0584},
    {0.0081392, 0.0102076, 0.0224},
    {0.0126356, 0.00331298, 0.0595},
    {0.00437028, 0.0179356, 0.0971},
}};
// Zero fixed delays: process passes resonance_tone_delays instead of delay_seconds.
constexpr ResonanceStageTable kTinnyStages = {{
    {0.0013134, 0.00122385, 0.0},
    {0.0011392, 0.00130076, 0.0},
    {0.0016356, 0.00131298, 0.0},
    {0.0017028, 0.0013356, 0.0},
}};
constexpr ResonanceStageTable kRattlyStages = {{
    {0.0013134, 0.00222385, 0.0074},
    {0.0041392, 0.00302076, 0.0124},
    {0.0086356, 0.00431298, 0.0335},
    {0.0037028, 0.0079356, 0.0411},
}};
constexpr ResonanceStageTable kRichStages = {{
    {0.0013134, 0.00122385, 0.0},
    {0.0041392, 0.00302076, 0.0},
    {0.0046356, 0.00431298, 0.0},
    {0.0037028, 0.00793562, 0.0},
}};

// The mix of the four stage outputs that the tinny, rattly and rich networks feed back.
double stage_sum(double o1, double o2, double o3, double o4)
{
  // Worked: four outputs of 1 give -1 + 0.5 - 0.333 + 0.25 ≈ -0.583.
  return ((-o1 + o2 * 0.5) + o3 / (-3.0)) + o4 * 0.25;
}

} // namespace

std::array<double, 4> resonance_tone_delays(double s)
{
  // Worked: s = 0 gives 0.0123, 0.0223, 0.0243 and 0.0453 s; s = 1 gives about 0.0266, 0.0386,
  // 0.0775 and 0.0576 s.
  return {s * 0.0143245 + 0.0123, s * 0.016345 + 0.0223, s * 0.053225 + 0.0243, s * 0.012345 + 0.0453};
}

ResonanceNetwork::ResonanceNetwork(const ResonanceStageTable& table, double creation_rate)
    : stages{ResonanceBlock(table[0], creation_rate), ResonanceBlock(table[1], creation_rate),
             ResonanceBlock(table[2], creation_rate), ResonanceBlock(table[3], creation_rate)}
{
}

void ResonanceNetwork::reset(bool counted_quiet)
{
  feedback = 0.0;
  high_pass_filter.clear();
  low_pass_filter.clear();
  // Read before quiet_frames is refilled below; otherwise every reset would count as silent and
  // rewind lines that still hold sound.
  const bool silent = counted_quiet && lines_silent();
  for (auto& stage : stages)
    silent ? stage.rewind() : stage.clear();
  // After either clear or rewind every line holds +0.0, so the network counts as silent again.
  quiet_frames = kLongestLine;
}

void ResonanceNetwork::skip_silent_lines(uint64_t frames)
{
  // Only the stage lines move; feedback and both filters are left as they are.
  for (auto& stage : stages)
    stage.skip_silent(frames);
}

ResonanceDark::ResonanceDark(double creation_rate) : ResonanceNetwork(kDarkStages, creation_rate) {}

ResonanceFilterSettings ResonanceDark::filters(double t)
{
  return {t * 1980.0 + 850.0, 0.5, t * 1580.0 + 880.0, 0.5};
}

ondrel::Stereo ResonanceDark::process(double m, double t, double k, double rate)
{
  // Worked: k = 1, t = 0 gives D = 0.2, so g = 0.75 and a fifth of o4 returns.
  const double D = k / (t + 3.0) * 0.6;
  const double u = m + feedback;
  const ResonanceFilterSettings f = filters(t);
  // Dark filters low-pass first, then high-pass; at t = 0 the high-pass sits at 850 Hz and the
  // low-pass at 880 Hz.
  const double l = low_pass_filter.low_pass(u, f.low_pass_cutoff, f.low_pass_q, rate);
  const double h = high_pass_filter.high_pass(l, f.high_pass_cutoff, f.high_pass_q, rate);
  const double g = D * 0.25 + 0.7;
  // Dark stages are damped by 0.6 each.
  const double o1 = stages[0].process(h, rate, g, stages[0].delay_seconds) * 0.6;
  const double o2 = stages[1].process(o1, rate, g, stages[1].delay_seconds) * 0.6;
  const double o3 = stages[2].process(o2, rate, g, stages[2].delay_seconds) * 0.6;
  const double o4 = stages[3].process(o3, rate, g, stages[3].delay_seconds) * 0.6;
  feedback = o4 * D;
  // Heard at the second stage while the fourth feeds back.
  return {2.0 * o2, -2.0 * o2};
}

ResonanceTinny::ResonanceTinny(double creation_rate) : ResonanceNetwork(kTinnyStages, creation_rate) {}

namespace
{
// The tinny network's tone scale: its filters and delays never reach the bottom of the tone range.
double tinny_scale(double t)
{
  return t * 0.8 + 0.2;
}
} // namespace

ResonanceFilterSettings ResonanceTinny::filters(double t)
{
  const double S = tinny_scale(t);
  return {S * 1780.0 + 430.0, 0.8, S * 2280.0 + 480.0, 0.8};
}

ondrel::Stereo ResonanceTinny::process(double m, double t, double k, double rate)
{
  // S runs from 0.2 at t = 0 to 1 at t = 1.
  const double S = tinny_scale(t);
  // Only 0.12 of the feedback reaches the input; the feedback factor 1.2k − S is 0.4 for k = 0.5,
  // S = 0.2, and it is clamped to 0 once k falls to S / 1.2 or below.
  const double u = m + feedback * 0.12;
  const ResonanceFilterSettings f = filters(t);
  const double h = high_pass_filter.high_pass(u, f.high_pass_cutoff, f.high_pass_q, rate);
  const double l = low_pass_filter.low_pass(h, f.low_pass_cutoff, f.low_pass_q, rate);
  const auto seconds = resonance_tone_delays(S);
  // Stage gains are fixed here: +0.65 for the first stage, -0.65 for the rest.
  const double o1 = stages[0].process(l, rate, 0.65, seconds[0]);
  const double o2 = stages[1].process(o1, rate, -0.65, seconds[1]);
  const double o3 = stages[2].process(o2, rate, -0.65, seconds[2]);
  const double o4 = stages[3].process(o3, rate, -0.65, seconds[3]);
  // fmax, not std::max: a NaN decay feeds back nothing rather than poisoning the loop.
  feedback = ondrel::fmax(k * 1.2 - S, 0.0) * stage_sum(o1, o2, o3, o4);
  // Heard at the first stage.
  return {-2.0 * o1, 2.0 * o1};
}

ResonanceRattly::ResonanceRattly(double creation_rate) : ResonanceNetwork(kRattlyStages, creation_rate) {}

ResonanceFilterSettings ResonanceRattly::filters(double t)
{
  return {t * 8600.0 + 600.0, 0.7, t * 8880.0 + 680.0, 0.8};
}

ondrel::Stereo ResonanceRattly::process(double m, double t, double k, double rate)
{
  const ResonanceFilterSettings f = filters(t);
  const double h = high_pass_filter.high_pass(m, f.high_pass_cutoff, f.high_pass_q, rate);
  // Drawn even on silent input, so the generator advances every frame.
  const double n = ondrel::thread_random().uniform01();
  // The noise multiplies the signal, so a silent network stays exactly silent.
  const double v = n * (h + feedback) * 0.1;
  const double l = low_pass_filter.low_pass(v, f.low_pass_cutoff, f.low_pass_q, rate);
  // Worked: k = 1, t = 0 gives D = 0.4, so g1 = g3 = 0.64, g2 = -0.66 and g4 = -0.62.
  const double D = k / (t + 4.0) * 1.6;
  const double g1 = D * 0.35 + 0.5;
  const double g2 = D * (-0.4) - 0.5;
  const double g3 = g1;
  const double g4 = D * (-0.3) - 0.5;
  const double o1 = stages[0].process(l, rate, g1, stages[0].delay_seconds);
  const double o2 = stages[1].process(o1, rate, g2, stages[1].delay_seconds);
  const double o3 = stages[2].process(o2, rate, g3, stages[2].delay_seconds);
  const double o4 = stages[3].process(o3, rate, g4, stages[3].delay_seconds);
  feedback = stage_sum(o1, o2, o3, o4) * D;
  // The output mixes the first two stages and is scaled by 10.
  const double out = o2 * 0.5 - o1;
  return {10.0 * out, -10.0 * out};
}

ResonanceRich::ResonanceRich(double creation_rate) : ResonanceNetwork(kRichStages, creation_rate) {}

ResonanceFilterSettings ResonanceRich::filters(double t)
{
  return {t * 1600.0 + 600.0, 0.7, t * 1680.0 + 680.0, 0.8};
}

ondrel::Stereo ResonanceRich::process(double m, double t, double k, double rate)
{
  const ResonanceFilterSettings f = filters(t);
  const double h = high_pass_filter.high_pass(m, f.high_pass_cutoff, f.high_pass_q, rate);
  // The input is scaled by 0.015 here and the output by 60 at the end.
  const double v = (h + feedback) * 0.015;
  const double l = low_pass_filter.low_pass(v, f.low_pass_cutoff, f.low_pass_q, rate);
  // Worked: k = 1, t = 0 gives D = 0.8, g1 = 0.884 and g234 = -0.98; t = 1 lowers D to about
  // 0.533.
  const double D = k / (t + 2.0) * 1.6;
  const double g1 = D * 0.48 + 0.5;
  const double g234 = D * (-0.6) - 0.5;
  // Rich reads its delays from the plain tone t, not from a rescaled one as tinny does.
  const auto seconds = resonance_tone_delays(t);
  const double o1 = stages[0].process(l, rate, g1, seconds[0]);
  const double o2 = stages[1].process(o1, rate, g234, seconds[1]);
  const double o3 = stages[2].process(o2, rate, g234, seconds[2]);
  const double o4 = stages[3].process(o3, rate, g234, seconds[3]);
  feedback = stage_sum(o1, o2, o3, o4) * D;
  return {-60.0 * o1, 60.0 * o1};
}

} // namespace vq
