// Checks a stereo recording of the standalone program against the notes that were sent: silence before the
// first note, a sounding start at every note's time relative to the first, both channels within +-0.95.
// Usage: vq_app_wav_check FILE.wav NOTE_FRAMES TOLERANCE_FRAMES   (NOTE_FRAMES: comma-separated, ascending)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr double kSilent = 1e-6;   // below this a sample counts as silence
constexpr double kOnset = 1e-3;    // a note has started once a sample passes this
constexpr double kSounding = 0.01; // the first 50 ms of a note must reach this in each channel
// Upper bound for the absolute peak of the whole recording; the check allows 1e-6 of slack above
// it.
constexpr double kClamp = 0.95;

// Reads a little-endian value; the top byte is widened to uint32_t before the 24-bit shift because
// the other bytes are promoted to int, where 255 << 24 would overflow.
uint32_t U32(const unsigned char* p)
{
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t U16(const unsigned char* p)
{
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Two channels of equal length, one entry per frame; integer samples are scaled to the range
// -1..1.
struct Recording
{
  int rate = 0;
  std::vector<double> left, right;
};

// Returns false with error filled in for an unreadable or unsupported file; an unopenable path
// yields no bytes and so reports "not a RIFF/WAVE file".
bool ReadWav(const char* path, Recording& rec, std::string& error)
{
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0)
  {
    error = "not a RIFF/WAVE file";
    return false;
  }
  int format = 0, channels = 0, bits = 0;
  const unsigned char* data = nullptr;
  size_t dataSize = 0;
  // Walks the chunks after the 12-byte RIFF header for as long as an 8-byte chunk header still
  // fits.
  for (size_t pos = 12; pos + 8 <= d.size();)
  {
    const uint32_t size = U32(&d[pos + 4]);
    const size_t body = pos + 8;
    // Limits the declared size to the bytes actually present, so a truncated data chunk reads only
    // what is there.
    const size_t avail = std::min<size_t>(size, d.size() - body);
    // In the fmt chunk, format is at +0, channels at +2, sample rate at +4 and bits per sample at
    // +14.
    if (std::memcmp(&d[pos], "fmt ", 4) == 0 && avail >= 16)
    {
      format = U16(&d[body]);
      channels = U16(&d[body + 2]);
      rec.rate = static_cast<int>(U32(&d[body + 4]));
      bits = U16(&d[body + 14]);
      if (format == 0xFFFE && avail >= 26) format = U16(&d[body + 24]); // the sub-format's first two bytes
    }
    else if (std::memcmp(&d[pos], "data", 4) == 0)
    {
      data = &d[body];
      dataSize = avail;
    }
    // Chunks are padded to an even length, so an odd size skips one more byte; a size that runs
    // past the end ends the loop.
    pos = body + size + (size & 1);
  }
  // Only stereo is accepted, as integer PCM (format 1) of 16, 24 or 32 bits, or IEEE float (format
  // 3) of 32 or 64 bits.
  if (!data || channels != 2 ||
      !((format == 1 && (bits == 16 || bits == 24 || bits == 32)) ||
        (format == 3 && (bits == 32 || bits == 64))))
  {
    error = "unsupported WAV: format " + std::to_string(format) + ", " + std::to_string(channels) +
            " channels, " + std::to_string(bits) + " bits";
    return false;
  }
  const size_t bytes = static_cast<size_t>(bits / 8);
  // A trailing partial frame is dropped; for example, 24-bit data of 601 bytes at 6 bytes a frame
  // gives 100 frames.
  const size_t frames = dataSize / (bytes * 2);
  // Samples are interleaved, so even indices go to the left channel and odd ones to the right.
  for (size_t i = 0; i < frames * 2; ++i)
  {
    const unsigned char* p = data + i * bytes;
    double v = 0.0;
    if (format == 3 && bits == 32)
    {
      // memcpy into a float avoids reading through a misaligned or mistyped pointer.
      float f;
      std::memcpy(&f, p, 4);
      v = f;
    }
    else if (format == 3)
      std::memcpy(&v, p, 8);
    else
    {
      // Builds the sample from little-endian bytes, shifts its sign bit up to bit 63 and back,
      // then divides by 2^(bits-1); for example, 16-bit 0xFFFF gives -1, which becomes -1/32768.
      int64_t s = 0;
      for (size_t b = 0; b < bytes; ++b)
        s |= int64_t(p[b]) << (8 * b);
      const int shift = 64 - bits;
      s = (s << shift) >> shift; // sign-extend
      v = static_cast<double>(s) / std::ldexp(1.0, bits - 1);
    }
    (i % 2 == 0 ? rec.left : rec.right).push_back(v);
  }
  return true;
}

// The louder of the two channels at frame i, used for the onset and peak checks.
double Level(const Recording& rec, size_t i)
{
  return std::fmax(std::fabs(rec.left[i]), std::fabs(rec.right[i]));
}

} // namespace

// Exits with 2 on bad usage, with 1 on an unreadable file or any failed check, and with 0 when
// every check passes.
int main(int argc, char** argv)
{
  if (argc != 4)
  {
    std::fprintf(stderr, "usage: %s FILE.wav NOTE_FRAMES TOLERANCE_FRAMES\n", argv[0]);
    return 2;
  }
  Recording rec;
  std::string error;
  if (!ReadWav(argv[1], rec, error))
  {
    std::fprintf(stderr, "FAIL: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::vector<long> notes;
  std::stringstream list(argv[2]);
  // Splits the note list on commas; std::stol throws on an item that is not a number, which ends
  // the program.
  for (std::string item; std::getline(list, item, ',');)
    notes.push_back(std::stol(item));
  const long tolerance = std::stol(argv[3]);
  const size_t n = rec.left.size();
  std::printf("%zu frames at %d Hz\n", n, rec.rate);
  int failures = 0;
  // Prints the failure and counts it, so every remaining check still runs and reports.
  auto fail = [&failures](const std::string& what)
  {
    std::printf("FAIL: %s\n", what.c_str());
    ++failures;
  };

  // Onsets: a sample above kOnset after at least 50 ms of quiet.
  const size_t quiet = static_cast<size_t>(rec.rate) / 20;
  std::vector<size_t> onsets;
  // Starting the quiet run full lets sound at frame 0 count as an onset; at 48000 Hz, quiet is
  // 2400 frames.
  size_t quietRun = quiet;
  for (size_t i = 0; i < n; ++i)
  {
    if (Level(rec, i) > kOnset)
    {
      // Any loud sample resets the run, so a note that keeps sounding gives one onset, and only 50
      // ms of quiet before sound opens the next one.
      if (quietRun >= quiet) onsets.push_back(i);
      quietRun = 0;
    }
    else
      ++quietRun;
  }
  for (size_t k = 0; k < onsets.size(); ++k)
    std::printf("onset %zu at frame %zu\n", k, onsets[k]);

  // A count mismatch is reported, but the timing checks below still compare the first min(onsets,
  // notes) pairs.
  if (onsets.size() != notes.size())
    fail("expected " + std::to_string(notes.size()) + " note starts, found " + std::to_string(onsets.size()));
  if (!onsets.empty())
  {
    double before = 0.0;
    // Every frame before the first onset is at or below kOnset by construction; this finds whether
    // any of them also exceeds kSilent.
    for (size_t i = 0; i < onsets.front(); ++i)
      before = std::fmax(before, Level(rec, i));
    // An onset at frame 0 fails, because no silence precedes it.
    if (onsets.front() == 0 || before > kSilent)
      fail("not silent before the first note (peak " + std::to_string(before) + ")");
  }
  for (size_t k = 0; k < std::min(onsets.size(), notes.size()); ++k)
  {
    // Times are relative to the first note, so a fixed latency does not matter; notes 1000,49000
    // with onsets 3100,51150 give expected 48000 and actual 48050, which passes with a tolerance
    // of 50 or more.
    const long expected = notes[k] - notes[0];
    const long actual = static_cast<long>(onsets[k] - onsets[0]);
    if (std::labs(actual - expected) > tolerance)
      fail("note " + std::to_string(k) + " starts " + std::to_string(actual) +
           " frames after the first, expected " + std::to_string(expected) + " +-" +
           std::to_string(tolerance));
    double peakL = 0.0, peakR = 0.0;
    // Looks at the first quiet frames (50 ms) after each onset, cut short at the end of the
    // recording.
    for (size_t i = onsets[k]; i < std::min(n, onsets[k] + quiet); ++i)
    {
      peakL = std::fmax(peakL, std::fabs(rec.left[i]));
      peakR = std::fmax(peakR, std::fabs(rec.right[i]));
    }
    std::printf("note %zu: peak left %.4f right %.4f\n", k, peakL, peakR);
    if (peakL < kSounding || peakR < kSounding)
      fail("note " + std::to_string(k) + " does not sound in both channels");
  }
  double peak = 0.0;
  for (size_t i = 0; i < n; ++i)
    peak = std::fmax(peak, Level(rec, i));
  if (peak > kClamp + 1e-6) fail("a sample exceeds +-0.95: " + std::to_string(peak));
  if (failures == 0) std::printf("OK: %zu notes at their times, peak %.6f\n", onsets.size(), peak);
  return failures == 0 ? 0 : 1;
}
