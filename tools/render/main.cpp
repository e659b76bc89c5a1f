// vq-render: plays notes with given parameter values through the engine and writes the result to a
// WAV file; optionally prints level figures and the strongest spectral peaks.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FactoryPresetSource.h"
#include "engine.h"
#include "frequency_peaks.h"
#include "wav_writer.h"

namespace
{

// Printed after every failure message, alone to stderr when no arguments are given, and to stdout
// for --help.
const char* const kUsage =
    "usage: vq-render OUT.wav [options]\n"
    "  --rate HZ          sample rate (default 44100)\n"
    "  --seconds S        length (default 2)\n"
    "  --block N          frames per engine block (default 64)\n"
    "  --preset NAME      start from the factory preset NAME (the first of that name, as the plug-in\n"
    "                     recalls it); --param values then change it\n"
    "  --param I=V        parameter index I (0-50) gets plain value V; repeatable, applied in order\n"
    "  --note N@T[:V]     note-on of note N at T seconds with velocity byte V (default 100); repeatable\n"
    "  --off N@T          note-off of note N at T seconds; repeatable\n"
    "  --spectrum T       print the strongest peaks of the left channel from T seconds on\n"
    "  --peaks K          how many peaks to print (default 12)\n"
    "Without --preset or --param every sound parameter keeps the engine's start value, and the master\n"
    "volume is 1.\n";

// A note event counted in frames, built from a PendingNote once the sample rate is known; frame is
// time × rate, rounded.
struct Event
{
  long frame;
  bool on;
  int note;
  int velocity;
};

// Accepts only when strtod consumes the whole string and reports no range error; the callers use
// negated comparisons so that a NaN result is rejected too.
bool parse_double(const std::string& s, double& out)
{
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(s.c_str(), &end);
  return errno == 0 && end == s.c_str() + s.size();
}

// Follows the same whole-string rule as parse_double, base 10 only.
bool parse_long(const std::string& s, long& out)
{
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtol(s.c_str(), &end, 10);
  return errno == 0 && end == s.c_str() + s.size();
}

// Exit status 2 marks a usage error; a failed WAV write returns 1 instead.
int fail(const std::string& message)
{
  std::fprintf(stderr, "vq-render: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// The factory row a recall by `name` finds: the first one bearing it.
std::string preset_names(const std::vector<presetdesign::FactoryRow>& rows)
{
  std::string names;
  for (const auto& row : rows)
    names += (names.empty() ? "" : ", ") + row.name;
  return names;
}

} // namespace

int main(int argc, char** argv)
{
  // No arguments is an error (usage to stderr, status 2); --help or -h as the first argument
  // prints to stdout and succeeds.
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)
  {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string out_path = argv[1];
  long rate = 44100;
  double seconds = 2.0;
  long block = 64;
  double spectrum_from = -1.0;
  long peak_count = 12;
  std::vector<std::pair<int, double>> params;
  const std::vector<presetdesign::FactoryRow> factory = presetdesign::FactoryRows();
  const presetdesign::FactoryRow* preset = nullptr;
  struct PendingNote
  {
    bool on;
    int note;
    double time;
    int velocity;
  };
  std::vector<PendingNote> notes;

  for (int i = 2; i < argc; ++i)
  {
    const std::string opt = argv[i];
    // Every option takes exactly one value, so a trailing option without one fails before val is
    // read.
    if (i + 1 >= argc) return fail("missing value after " + opt);
    const std::string val = argv[++i];
    if (opt == "--rate")
    {
      if (!parse_long(val, rate) || rate < 1 || rate > 1000000) return fail("bad sample rate '" + val + "'");
    }
    else if (opt == "--seconds")
    {
      if (!parse_double(val, seconds) || !(seconds > 0.0) || seconds > 3600.0)
        return fail("bad length '" + val + "'");
    }
    else if (opt == "--block")
    {
      if (!parse_long(val, block) || block < 1 || block > 65536) return fail("bad block size '" + val + "'");
    }
    else if (opt == "--spectrum")
    {
      if (!parse_double(val, spectrum_from) || !(spectrum_from >= 0.0))
        return fail("bad spectrum start '" + val + "'");
    }
    else if (opt == "--peaks")
    {
      if (!parse_long(val, peak_count) || peak_count < 1 || peak_count > 1000)
        return fail("bad peak count '" + val + "'");
    }
    else if (opt == "--preset")
    {
      // A second --preset fails rather than replacing the first.
      if (preset) return fail("more than one --preset");
      preset = presetdesign::FindFactoryRow(factory, val);
      if (!preset)
        return fail("unknown preset '" + val + "'; the factory presets are: " + preset_names(factory));
    }
    else if (opt == "--param")
    {
      const size_t eq = val.find('=');
      long index = 0;
      double value = 0.0;
      // Index and value are split at the first '='; for example, 12=0.5 gives parameter 12 the
      // value 0.5.
      if (eq == std::string::npos || !parse_long(val.substr(0, eq), index) || index < 0 ||
          index >= kNumParams || !parse_double(val.substr(eq + 1), value))
        return fail("bad parameter '" + val + "' (expected INDEX=VALUE, index 0-50)");
      params.emplace_back(static_cast<int>(index), value);
    }
    else if (opt == "--note" || opt == "--off")
    {
      const bool on = opt == "--note";
      const size_t at = val.find('@');
      const size_t colon = val.find(':');
      long note = 0;
      long velocity = 100;
      double time = 0.0;
      const std::string time_text =
          at == std::string::npos
              ? ""
              : val.substr(at + 1, colon == std::string::npos ? std::string::npos : colon - at - 1);
      if (at == std::string::npos || !parse_long(val.substr(0, at), note) || note < 0 || note > 127 ||
          !parse_double(time_text, time) || !(time >= 0.0))
        return fail("bad note '" + val + "' (expected NOTE@SECONDS" + std::string(on ? "[:VELOCITY]" : "") +
                    ")");
      // A velocity suffix is allowed only on --note; --off with a colon fails here.
      if (colon != std::string::npos &&
          (!on || !parse_long(val.substr(colon + 1), velocity) || velocity < 0 || velocity > 255))
        return fail("bad velocity in '" + val + "' (0-255)");
      notes.push_back({on, static_cast<int>(note), time, static_cast<int>(velocity)});
    }
    else
    {
      return fail("unknown option " + opt);
    }
  }

  // Length in frames, rounded: 2 s at 44100 Hz gives 88200, and a very short length can round to
  // 0.
  const long total = std::lround(seconds * static_cast<double>(rate));
  std::vector<Event> events;
  for (const PendingNote& n : notes)
    events.push_back({std::lround(n.time * static_cast<double>(rate)), n.on, n.note, n.velocity});
  // Stable, so events at the same frame keep their command-line order, for example an --off given
  // before a --note.
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.frame < b.frame; });

  Engine* engine = engine_create(static_cast<int>(block));
  // Master volume is set first, then the preset values, then the --param values in their given
  // order, so later settings win over earlier ones; all apply at offset 0.
  engine_set_param(engine, kParamMasterVolume, 1.0, 0);
  if (preset)
    for (int index = 0; index < kNumParams; ++index)
      engine_set_param(engine, index, preset->values[static_cast<size_t>(index)], 0);
  for (const auto& [index, value] : params)
    engine_set_param(engine, index, value, 0);

  std::vector<double> out(2 * static_cast<size_t>(total), 0.0);
  std::vector<double> buffer(2 * static_cast<size_t>(block));
  // One pointer per frame, each aimed at a left/right pair in buffer, which is the form
  // engine_process is handed.
  std::vector<double*> frames(static_cast<size_t>(block));
  for (long i = 0; i < block; ++i)
    frames[static_cast<size_t>(i)] = &buffer[2 * static_cast<size_t>(i)];
  size_t next = 0;
  // Renders in blocks of at most block frames, with a shorter last block: 100 frames with block 64
  // gives 64, then 36.
  for (long start = 0; start < total; start += block)
  {
    const long n = std::min(block, total - start);
    // Dispatches every event due before this block ends, with its offset inside the block; the
    // clamp keeps the offset from going negative. Events at or past total are never sent.
    for (; next < events.size() && events[next].frame < start + n; ++next)
    {
      const Event& e = events[next];
      const int offset = static_cast<int>(std::max(0L, e.frame - start));
      if (e.on)
        engine_note_on(engine, e.note, static_cast<uint8_t>(e.velocity), offset);
      else
        engine_note_off(engine, e.note, offset);
    }
    engine_process(engine, frames.data(), static_cast<int>(rate), static_cast<int>(n));
    // Only the n frames just rendered are copied, so the unused tail of buffer in a short last
    // block never reaches out.
    std::copy(buffer.begin(), buffer.begin() + 2 * n, out.begin() + 2 * start);
  }
  engine_destroy(engine);

  std::string error;
  // The file is written before any figures are printed; a write failure exits with 1 and prints
  // none.
  if (!vqrender::write_wav24(out_path, out, static_cast<int>(rate), error))
  {
    std::fprintf(stderr, "vq-render: %s\n", error.c_str());
    return 1;
  }

  // In the interleaved out, even indices are left and odd indices are right.
  double peak[2] = {0, 0}, sum[2] = {0, 0};
  for (size_t i = 0; i < out.size(); ++i)
  {
    peak[i & 1] = std::fmax(peak[i & 1], std::fabs(out[i]));
    sum[i & 1] += out[i] * out[i];
  }
  // Kept at least 1, so a zero-frame render divides by 1 and prints an rms of 0.
  const double frames_total = static_cast<double>(std::max(total, 1L));
  std::printf("wrote %s: %ld frames at %ld Hz\n", out_path.c_str(), total, rate);
  std::printf("peak L %.6f R %.6f, rms L %.6f R %.6f\n", peak[0], peak[1], std::sqrt(sum[0] / frames_total),
              std::sqrt(sum[1] / frames_total));

  if (spectrum_from >= 0.0)
  {
    std::vector<double> left(static_cast<size_t>(total));
    for (long i = 0; i < total; ++i)
      left[static_cast<size_t>(i)] = out[2 * static_cast<size_t>(i)];
    const size_t from = static_cast<size_t>(std::lround(spectrum_from * static_cast<double>(rate)));
    // Counts the frames from the spectrum start to the end, or 0 when the start lies past the
    // render.
    const size_t analysed = from < left.size() ? left.size() - from : 0;
    const auto peaks =
        vqrender::strongest_peaks(left, from, static_cast<double>(rate), static_cast<size_t>(peak_count));
    // At most one of these explains why no peaks follow. A silent channel gives equal magnitudes
    // everywhere, so strongest_peaks finds no strict rise.
    if (analysed < vqrender::kMinSpectrumFrames)
      std::printf("spectrum: too few frames after %.3f s (%zu; the spectrum needs at least %zu)\n",
                  spectrum_from, analysed, vqrender::kMinSpectrumFrames);
    else if (std::all_of(left.begin() + static_cast<long>(from), left.end(),
                         [](double x) { return x == 0.0; }))
      std::printf("spectrum: the left channel is silent from %.3f s on\n", spectrum_from);
    else if (peaks.empty())
      std::printf("spectrum: no peaks in the left channel from %.3f s on\n", spectrum_from);
    for (const auto& p : peaks)
      std::printf("peak %10.2f Hz %7.2f dB\n", p.frequency, p.level_db);
  }
  return 0;
}
