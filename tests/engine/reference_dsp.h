// Reference arithmetic for the engine tests: the sections' sample formulas written out again, apart
// from the engine's own code, so that a slip in one of the engine's helpers cannot also slip into the
// values the tests expect. Each piece follows the formulas term by term in the order they are stated,
// which keeps most comparisons bit for bit.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace ref
{

// The state-variable filter: coefficient refreshed on the first and every sixteenth call, the three
// outputs and the state update, and the low-pass's healing of a non-finite state.
struct Svf
{
  // s1 and s2 are the filter's two states; every output reads them before update() changes them,
  // so a call's output depends only on earlier inputs and the current h.
  double s1 = 0.0;
  double s2 = 0.0;
  double g = 0.0;
  // Starting at 0 makes the first call compute g. factors() then sets counter to 1, so g is
  // recomputed on calls 1, 17, 33 and so on. Cutoff and rate changes made in between wait for the
  // next refresh.
  uint64_t counter = 0;

  double low_pass(double x, double cutoff, double q, double rate)
  {
    factors(cutoff, q, rate);
    // Only the low-pass resets a NaN or infinite state to zero, and it does so before h is formed,
    // so a bad state is never fed back through update().
    if (!std::isfinite(s1)) s1 = 0.0;
    if (!std::isfinite(s2)) s2 = 0.0;
    const double h = x - s1 - s2;
    // The grouping and order of terms are kept as stated so that results can match the engine bit
    // for bit.
    const double out = (a * s1 + s2) + (b * a * 0.25) * h;
    update(h);
    return out;
  }

  double band_pass(double x, double cutoff, double q, double rate)
  {
    factors(cutoff, q, rate);
    const double h = x - s1 - s2;
    const double out = s1 * (1.0 - a) + (b * (1.0 - a) * 0.5) * h;
    update(h);
    return out;
  }

  double high_pass(double x, double cutoff, double q, double rate)
  {
    factors(cutoff, q, rate);
    const double h = x - s1 - s2;
    const double out = h * (a * b * 0.25 + (1.0 - b * 0.5));
    update(h);
    return out;
  }

private:
  double a = 0.0;
  double b = 0.0;

  // a and b are recomputed on every call from the cached g and the current q. A new q therefore
  // takes effect at once, while a new cutoff waits for the next refresh.
  void factors(double cutoff, double q, double rate)
  {
    if (counter % 16 == 0)
    {
      // u is cutoff/rate shifted by one and held in [1.0001, 1.4449]; writing the test as !(u >=
      // 1.0001) also sends NaN to the floor. Example: 4410 Hz at 44100 gives u = 1.1 and g =
      // 2·tan(1.1π) ≈ 0.6498.
      double u = cutoff / rate + 1.0;
      if (!(u >= 1.0001)) u = 1.0001;
      if (u > 1.4449) u = 1.4449;
      g = 2.0 * std::tan(std::numbers::pi * u);
      counter = 1;
    }
    else
    {
      counter += 1;
    }
    const double n = g / q + g * g;
    a = g * g / n;
    b = n / (g * g * 0.25 + (g / q) * 0.5 + 1.0);
  }

  void update(double h)
  {
    // s2 must advance with the s1 from before this sample, so s1 is saved before it is
    // overwritten.
    const double old_s1 = s1;
    s1 = s1 + b * h;
    s2 = s2 + a * old_s1;
  }
};

// The two-sided polynomial band-limiting correction at phase t for increment dt.
inline double correction(double t, double dt)
{
  // In the increment just after the wrap, x runs over [0, 1) and the result rises from −1 to 0.
  // When dt is 0.5 or more, both regions overlap and this branch wins.
  if (t < dt)
  {
    const double x = t / dt;
    return 2.0 * x - x * x - 1.0;
  }
  // In the increment just before the wrap, x runs over (−1, 0] and (x + 1)² rises from 0 to 1.
  if (t > 1.0 - dt)
  {
    const double x = (t - 1.0) / dt;
    return x * x + 2.0 * x + 1.0;
  }
  return 0.0;
}

// A band-limited square at phase phi for increment dt; advances phi.
inline double square(double& phi, double dt)
{
  const double naive = phi < 0.5 ? 1.0 : -1.0;
  // The second correction, at the phase shifted by half a cycle, smooths the falling edge at 0.5,
  // which is why it is subtracted.
  const double s = naive + correction(phi, dt) - correction(std::fmod(phi + 0.5, 1.0), dt);
  // The output uses the phase from before the advance; the advance happens afterwards.
  phi = std::fmod(phi + dt, 1.0);
  return s;
}

inline double saturate(double y)
{
  // The slope at 0 is 1, and saturate(3) = 36/108·3 = 1.
  return (y * y + 27.0) / (9.0 * y * y + 27.0) * y;
}

inline double clamp_unit(double x)
{
  return x < -1.0 ? -1.0 : x > 1.0 ? 1.0 : x;
}

struct Pair
{
  double l = 0.0;
  double r = 0.0;
};

// The metal section's per-sample formulas for one type, with its own phases, feedback and filter.
struct Metal
{
  uint64_t type = 0;
  double width = 1.0;
  double filter_freq = 0.0;
  double filter_width = 0.0;
  double filter_env_depth = 0.0;

  Metal(uint64_t type, double width, double filter_freq, double filter_width, double filter_env_depth)
      : type(type), width(width), filter_freq(filter_freq), filter_width(filter_width),
        filter_env_depth(filter_env_depth)
  {
  }

  // There is one phase per oscillator, but only the first row.count entries move.
  std::array<double, 8> phase{};
  // feedback is computed from the previous sample's outputs and enters this sample's increments as
  // F.
  double feedback = 0.0;
  // Each channel has two one-pole lowpasses, and the output is their difference.
  double hi_l = 0.0, lo_l = 0.0, hi_r = 0.0, lo_r = 0.0;

  // vol, tone and mod are the smoothed values of this sample; t the tone's velocity factor.
  Pair step(double b, double e_m, double vol, double tone, double mod, double t, double sr)
  {
    static constexpr double kA[8] = {1.4173229038715363, 1.2598425149917603, 3.6220473051071167,
                                     3.1496062874794006, 1.0236220806837082, 1.8110236525535583,
                                     2.5984251499176025, 3.7322903871536344};
    static constexpr double kB[8] = {2.3622047901153564, 1.7322835326194763, 2.5984251499176025,
                                     1.4173229038715363, 2.6771652698516846, 3.7795275449752808,
                                     2.1322903871536343, 3.2598425149917603};
    // ratios, unit, depth, oscillators, cumulative
    struct Row
    {
      const double* r;
      double unit, k;
      int count;
      bool cumulative;
    };
    static constexpr Row kRows[6] = {{kA, 0.4, 0.7, 6, false}, {kB, 0.6, 0.8, 8, false},
                                     {kA, 0.6, 0.6, 8, false}, {kB, 0.5, 0.35, 8, true},
                                     {kA, 0.5, 0.2, 8, true},  {kB, 0.4, 0.9, 6, false}};
    // Type 5 and every type above it share the last row.
    const Row& row = kRows[type < 5 ? type : 5];

    // d is capped at 1 from above only.
    double d = (mod * e_m + t * tone) * 0.5;
    if (d > 1.0) d = 1.0;
    const double B = row.unit * b;
    const double D = d * row.k * B;
    const double F = feedback * D;
    double s[8] = {};
    for (int i = 0; i < row.count; ++i)
    {
      // Chained rows are modulated by the previous oscillator, and cumulative rows by the fixed
      // sums below. s is filled in index order, so only outputs already computed this sample are
      // read, and oscillator 0 gets no modulation.
      double m = 0.0;
      if (!row.cumulative)
        m = i == 0 ? 0.0 : s[i - 1];
      else if (i == 1)
        m = s[0];
      else if (i == 2)
        m = s[0] + s[1];
      else if (i == 3)
        m = s[0] + s[1] + s[2];
      else if (i == 4)
        m = s[0] + s[1] + s[2] + s[3];
      else if (i == 5)
        m = s[0] + s[1];
      else if (i == 6)
        m = s[5];
      else if (i == 7)
        m = s[6];
      // The sum of the modulation, ratio and feedback terms is in Hz, and dividing by sr turns it
      // into cycles per sample.
      s[i] = square(phase[i], (D * m + row.r[i] * B + F) / sr);
    }

    double L = 0.0, R = 0.0;
    // Rows 0 and 5 have six oscillators, rows 1 and 2 chain eight, and rows 3 and 4 are
    // cumulative; each kind has its own feedback and stereo mix.
    if (row.count == 6)
    {
      feedback = clamp_unit((s[0] + s[1] + s[2] + s[3] + s[4] + s[5]) * 0.25);
      L = s[3] * s[5] + s[1] * s[5] + s[4] + s[2] + s[0] + s[3] * s[1];
      R = s[0] * s[4] + s[2] * s[4] + s[5] + s[3] + s[1] + s[2] * s[0];
    }
    else if (!row.cumulative)
    {
      feedback = clamp_unit((s[0] + s[2] + s[4] + s[6]) * 0.5);
      L = s[4] * s[2] * s[0] * s[6] + s[4] * s[7] + s[4] + s[2] + s[6] + s[0] + s[3] * s[1] + s[1] * s[5] +
          s[3] * s[5];
      R = s[5] * s[3] * s[1] * s[7] + s[2] * s[6] + s[5] + s[3] + s[7] + s[1] + s[2] * s[0] + s[2] * s[4] +
          s[0] * s[4];
    }
    else
    {
      feedback = clamp_unit((s[3] + s[4] + s[7]) * 0.5);
      L = s[0] + s[2] + s[6] - s[7] + s[4] + s[5];
      R = s[7] - s[6] + s[4] - s[5] + s[3] - s[1];
    }

    const double xl = L * (e_m * vol);
    const double xr = R * (e_m * vol);
    const double w = width;
    // w = 1 leaves both channels as they are. w = 0 gives both channels the mid, (xl + xr)/2.
    const double mid = (xl + xr) * 0.5 * (1.0 - w);
    const double in_l = mid + w * xl;
    const double in_r = mid + w * xr;

    const double h = filter_width * 0.5;
    // The upper corner is raised by the envelope and capped at 1. The lower corner is floored at
    // 0.001. Example: freq 0.5 and width 0.8 give h = 0.4 and c_lo = 0.1.
    double c_hi = e_m * filter_env_depth + filter_freq + h;
    if (c_hi > 1.0) c_hi = 1.0;
    double c_lo = filter_freq - h;
    if (c_lo < 0.001) c_lo = 0.001;
    // The coefficient is (c²·24000/(sr/2))². Example: c = 0.1 at 48000 gives k = 0.01 and a =
    // 0.0001.
    const double k_hi = c_hi * c_hi * 24000.0 / (sr * 0.5);
    const double k_lo = c_lo * c_lo * 24000.0 / (sr * 0.5);
    const double a_hi = k_hi * k_hi;
    const double a_lo = k_lo * k_lo;
    hi_l = a_hi * in_l + (1.0 - a_hi) * hi_l;
    // The second lowpass reads the first one's value from this sample, so the order of these
    // updates matters.
    lo_l = a_lo * hi_l + (1.0 - a_lo) * lo_l;
    hi_r = a_hi * in_r + (1.0 - a_hi) * hi_r;
    lo_r = a_lo * hi_r + (1.0 - a_lo) * lo_r;
    return {hi_l - lo_l, hi_r - lo_r};
  }
};

// The click section for one type, from a note start with every envelope at 1.
struct Click
{
  // Type 0 is filtered noise, type 1 is a sweeping saw, and every other type is a square modulated
  // by a saw.
  uint64_t type = 0;
  double decay = 0.0;
  double vol_target = 0.0, tone_target = 0.0;
  double vol = 0.0, tone = 0.0; // smoothed values
  // env falls linearly from 1 and stays at 0 once it gets there.
  double env = 1.0;
  double phase = 0.0, mod_phase = 0.0;
  // Type 0 uses both filters, type 1 uses only low_pass, and the other types use neither.
  Svf band_pass, low_pass;

  // As a note start leaves it: the smoothers at their targets.
  Click(uint64_t type, double decay, double volume, double tone)
      : type(type), decay(decay), vol_target(volume), tone_target(tone), vol(volume), tone(tone)
  {
  }

  // noise: the generator's draw in [0, 1) for this sample (used by type 0 only).
  double step(double noise, double sr)
  {
    // Each step moves the value 2% of the way toward its target. The constructor starts at the
    // targets, so nothing changes unless a target is changed.
    vol = vol * 0.98 + vol_target * 0.02;
    tone = tone * 0.98 + tone_target * 0.02;
    if (type == 0)
    {
      const double x = 2.0 * noise - 1.0;
      const double y = band_pass.band_pass(x, tone * tone * tone * tone * 20000.0 + 4000.0, 0.1, sr) * 100.0;
      const double z = low_pass.low_pass(saturate(y), tone * tone * tone * 20000.0 + 2000.0, 0.6, sr);
      // Every type advances the envelope before using it, so even the first sample sees env after
      // one decrement.
      envelope(sr);
      return std::pow(env, 1.5) * vol * z;
    }
    envelope(sr);
    const double p = std::pow(env, 1.5);
    if (type == 1)
    {
      // The frequency sweeps from (0.9·tone + 0.1)·20000 Hz at p = 1 down to 600 Hz as p falls
      // toward 0; tone 0.5 starts at 11000 Hz.
      const double dt = (((tone * 0.9 + 0.1) * 20000.0 - 600.0) * p + 600.0) / sr;
      const double before = phase;
      phase = std::fmod(phase + dt, 1.0);
      // The saw is read at the old phase, and the correction is applied at the new phase.
      const double saw = (2.0 * before - 1.0) - correction(phase, dt);
      const double y = p * saw * 100.0;
      return low_pass.low_pass(vol * saturate(y) * 0.8, tone * tone * tone * 13000.0 + 2000.0, 0.4, sr);
    }
    const double dt_m = (tone * tone * 19000.0 + 800.0) / sr;
    const double before = mod_phase;
    mod_phase = std::fmod(mod_phase + dt_m, 1.0);
    const double m = (2.0 * before - 1.0) - correction(mod_phase, dt_m);
    // The carrier's frequency is scaled by p·m + 1, which lies between 0 and 2 while p is at most
    // 1.
    const double dt_c = (p * m + 1.0) * (tone * tone * 16000.0 + 500.0) / sr;
    return vol * square(phase, dt_c) * p * p * 3.0;
  }

private:
  void envelope(double sr)
  {
    if (env == 0.0) return;
    // The duration is decay·0.05 seconds, floored at 0.0001 (NaN included). Example: decay 1 at
    // 44100 reaches 0 after 2205 samples.
    double t = decay * 0.05;
    if (!(t >= 0.0001)) t = 0.0001;
    env = env - 1.0 / (t * sr);
    if (!(env >= 0.0)) env = 0.0;
  }
};

// The vovel section for one type: envelope, position, gliding formants, the eight filters and the mix.
struct Vovel
{
  uint64_t type = 0;
  double tone = 0.0, env_amount = 0.0, attack = 0.0, decay = 0.0;
  std::array<double, 5> f{}; // F1..F5
  double e = 0.0;
  // Attack runs until the next increment would pass 1. That increment is skipped, so e stays at or
  // below 1.
  bool attacking = true;
  struct Channel
  {
    Svf lp1, bp2, bp3, hp4;
    double o = 0.0;
  } left, right;

  Pair step(Pair x, double sr)
  {
    if (attacking)
    {
      double seconds = attack * attack * 0.5;
      if (seconds < 0.0001) seconds = 0.0001;
      const double n = e + 1.0 / (seconds * sr);
      if (n <= 1.0)
        e = n;
      else
        attacking = false;
    }
    else if (e != 0.0)
    {
      double seconds = decay * decay * 2.0;
      if (seconds < 0.0001) seconds = 0.0001;
      const double n = e - 1.0 / (seconds * sr);
      // A decay step that would go below zero is skipped, so e then keeps its last value.
      if (n >= 0.0) e = n;
    }

    // Type 1 drives only four formants; f[4] is left as it is, and type 1's mix does not use it.
    const bool holler = type == 1;
    const double scale = holler ? 1.3 : 1.5;
    double P = e * env_amount * scale + tone * scale - 0.5;
    // Only type 0 lets P go negative.
    if (type != 0 && P < 0.0) P = 0.0;

    // Rows of the formant table: slope and offset of F1..F5.
    static constexpr double kSlope[4][5] = {{250, 280, 50, 100, 8000},
                                            {1220, 1750, 600, 640, 0},
                                            {300, 600, 1000, 2000, 12000},
                                            {300, 600, 1000, 2000, 12000}};
    static constexpr double kOffset[4][5] = {{400, 800, 2600, 2800, 7000},
                                             {650, 1080, 2650, 2900, 0},
                                             {300, 600, 1000, 2000, 8000},
                                             {400, 600, 1000, 1500, 4000}};
    const int row = type < 3 ? static_cast<int>(type) : 3;
    // K is (10/(sr/2))², about 2.06e-7 at 44100, so the formants glide very slowly toward their
    // targets.
    const double ratio = 10.0 / (0.5 * sr);
    const double K = ratio * ratio;
    for (int i = 0; i < (holler ? 4 : 5); ++i)
      f[i] = (kSlope[row][i] * P + kOffset[row][i]) * K + f[i] * (1.0 - K);

    const double q = type == 0 ? 3.0 : holler ? 1.2 : 2.0;
    // F5 is used as a one-pole coefficient, (F5/(sr/2))², not as a filter cutoff.
    const double r5 = f[4] / (0.5 * sr);
    const double c5 = r5 * r5;
    return {channel(left, x.l, q, P, c5, sr), channel(right, x.r, q, P, c5, sr)};
  }

private:
  double channel(Channel& ch, double x, double q, double P, double c5, double sr)
  {
    const double lp1 = ch.lp1.low_pass(x, f[0], q, sr);
    const double bp2 = ch.bp2.band_pass(x, f[1], q, sr);
    const double bp3 = ch.bp3.band_pass(x, f[2], q, sr);
    const double hp4 = ch.hp4.high_pass(x, f[3], q, sr);
    // Type 1 returns a direct mix that includes the dry input scaled by P and leaves ch.o
    // untouched.
    if (type == 1) return 0.4 * (0.3 * x * P + hp4 + 1.2 * bp3 + 1.5 * bp2 + 2.0 * lp1);
    const double S = 0.6 * hp4 + 1.2 * bp3 + 1.5 * bp2 + lp1;
    // For the other types, S is smoothed by a one-pole with coefficient c5.
    ch.o = c5 * S + (1.0 - c5) * ch.o;
    if (type == 0) return hp4 * 0.5 + ch.o;
    return P * (hp4 * 0.5) + ch.o;
  }
};

// One resonance stage: two all-pass-like lines of fixed length beside an interpolating line.
struct ResonanceStage
{
  struct Allpass
  {
    std::vector<double> buf;
    uint64_t pos = 0;
    double value = 0.0;
    // The write goes to pos and the read comes from the slot after it, which was written
    // buf.size() − 1 steps ago. Until then the buffer is still zero, so each early call returns
    // −g·x.
    double step(double x, double g)
    {
      buf[pos] = value + x;
      pos = (pos + 1) % buf.size();
      const double r = buf[pos] - g * x;
      value = r * g;
      return r;
    }
  } a, b;
  // The line always holds 44100 entries, and the all-pass lengths are seconds·44100 truncated,
  // whatever rate step() is given.
  std::vector<double> line = std::vector<double>(44100, 0.0);
  uint64_t pos = 0;

  ResonanceStage(double seconds_a, double seconds_b)
  {
    a.buf.assign(static_cast<size_t>(seconds_a * 44100.0), 0.0);
    b.buf.assign(static_cast<size_t>(seconds_b * 44100.0), 0.0);
  }

  double step(double x, double rate, double g, double seconds)
  {
    const double ra = a.step(x, g);
    const double rb = b.step(x, g);
    // pos is advanced before the write, so line[pos] always holds the newest input.
    pos = (pos + 1) % line.size();
    line[pos] = x;
    // Negative read positions wrap around once. Example: 0.0584 s at 44100 is 2575.44 samples, so
    // an impulse written at pos 1 is read at frame 2575 with weight 0.56 and at frame 2576 with
    // weight 0.44.
    double p = static_cast<double>(pos) - seconds * rate;
    if (p < 0.0) p += static_cast<double>(line.size());
    const auto i = static_cast<uint64_t>(std::floor(p));
    const uint64_t j = (i + 1) % line.size();
    const double frac = std::fmod(p, 1.0);
    // The interpolated read and both all-pass returns are added in this grouping.
    return ((1.0 - frac) * line[i] + frac * line[j]) + (ra + rb);
  }
};

} // namespace ref
