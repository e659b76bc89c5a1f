// Checks a rendered WAV file: not silent, no sample beyond a limit, and each expected note onset at its frame
// (quiet just before, sounding right at it). Used by the test with a real host.
//
//   vq_wav_check FILE LIMIT ONSET[,ONSET...]
//
// Exit status 0 when every check passes; the findings are printed either way.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{

uint32_t Le32(const unsigned char* p)
{
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Le16(const unsigned char* p)
{
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Interleaved samples as doubles in [-1, 1]; false with a message for anything unreadable.
bool ReadWav(const std::string& path, std::vector<double>& samples, int& channels, int& rate,
             std::string& error)
{
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0)
  {
    error = "not a RIFF/WAVE file";
    return false;
  }
  int format = 0;
  int bits = 0;
  channels = 0;
  size_t pos = 12;
  while (pos + 8 <= d.size())
  {
    const uint32_t size = Le32(&d[pos + 4]);
    const size_t body = pos + 8;
    if (body + size > d.size())
    {
      error = "truncated chunk";
      return false;
    }
    if (std::memcmp(&d[pos], "fmt ", 4) == 0 && size >= 16)
    {
      format = Le16(&d[body]);
      channels = Le16(&d[body + 2]);
      rate = static_cast<int>(Le32(&d[body + 4]));
      bits = Le16(&d[body + 14]);
      if (format == 0xFFFE && size >= 26) format = Le16(&d[body + 24]);
    }
    else if (std::memcmp(&d[pos], "data", 4) == 0)
    {
      if (channels <= 0)
      {
        error = "data before fmt";
        return false;
      }
      const int bytes = bits / 8;
      for (size_t i = body; i + bytes <= body + size; i += bytes)
      {
        if (format == 3 && bits == 32)
        {
          float f;
          std::memcpy(&f, &d[i], 4);
          samples.push_back(f);
        }
        else if (format == 1 && bits == 16)
          samples.push_back(static_cast<int16_t>(Le16(&d[i])) / 32768.0);
        else if (format == 1 && bits == 24)
        {
          int32_t v = d[i] | (d[i + 1] << 8) | (d[i + 2] << 16);
          if (v & 0x800000) v -= 0x1000000;
          samples.push_back(v / 8388608.0);
        }
        else
        {
          error = "unsupported sample format " + std::to_string(format) + "/" + std::to_string(bits);
          return false;
        }
      }
      return true;
    }
    pos = body + size + (size & 1);
  }
  error = "no data chunk";
  return false;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 4)
  {
    std::fprintf(stderr, "usage: %s FILE LIMIT ONSET[,ONSET...]\n", argv[0]);
    return 2;
  }
  const double limit = std::atof(argv[2]);
  std::vector<long> onsets;
  std::stringstream list(argv[3]);
  for (std::string item; std::getline(list, item, ',');)
    onsets.push_back(std::atol(item.c_str()));

  std::vector<double> samples;
  int channels = 0;
  int rate = 0;
  std::string error;
  if (!ReadWav(argv[1], samples, channels, rate, error))
  {
    std::fprintf(stderr, "wav: %s\n", error.c_str());
    return 1;
  }
  const long frames = static_cast<long>(samples.size()) / channels;
  auto frameLevel = [&](long f)
  {
    double level = 0.0;
    for (int ch = 0; ch < channels; ++ch)
      level = std::fmax(level, std::fabs(samples[static_cast<size_t>(f * channels + ch)]));
    return level;
  };

  bool ok = true;
  double peak = 0.0;
  long beyond = 0;
  bool finite = true;
  for (double s : samples)
  {
    if (!std::isfinite(s)) finite = false;
    peak = std::fmax(peak, std::fabs(s));
    // A float file holds 0.95 as the nearest float, a hair below or above.
    if (std::fabs(s) > limit + 1e-6) ++beyond;
  }
  std::printf("wav: %ld frames, %d channels, %d Hz, peak %.6f, %ld samples beyond %.3f\n", frames, channels,
              rate, peak, beyond, limit);
  if (!finite || peak < 0.01 || beyond > 0) ok = false;

  // Quiet before each onset, sounding at once from it: within 2 frames the level rises above -60 dBFS.
  for (long onset : onsets)
  {
    if (onset < 64 || onset + 2 >= frames)
    {
      std::printf("onset %ld: outside the file\n", onset);
      ok = false;
      continue;
    }
    double before = 0.0;
    for (long f = onset - 64; f < onset; ++f)
      before = std::fmax(before, frameLevel(f));
    double at = 0.0;
    for (long f = onset; f <= onset + 2; ++f)
      at = std::fmax(at, frameLevel(f));
    long first = onset - 64;
    while (first < frames && frameLevel(first) <= 1e-3)
      ++first;
    const bool good = before < 1e-4 && at > 1e-3;
    std::printf("onset %ld: level before %.2e, at onset %.4f, first sounding frame %ld: %s\n", onset, before,
                at, first, good ? "ok" : "WRONG");
    ok = ok && good;
  }
  std::printf("%s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
