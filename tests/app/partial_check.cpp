// Prints the frequency of the strongest partial of the notes in a recording (raw 32-bit float, stereo,
// interleaved, as parec --raw writes it), so that recordings made while a server ran at different rates can
// be compared: a note rendered for the wrong rate has every partial moved by the ratio of the two.
// Each note from its onset on, a Hann window over its first 16384 frames (the left channel), the spectra of
// all notes added up; the peak between 100 Hz and 8 kHz, placed between bins by a parabola through the log
// magnitudes. Usage: vq_app_partial FILE.raw RATE
#include "PowerPeak.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{

constexpr size_t kWindow = 16384;
constexpr double kOnset = 0.01;
constexpr size_t kSkip = 480; // past the attack's click

} // namespace

int main(int argc, char** argv)
{
  if (argc != 3)
  {
    std::fprintf(stderr, "usage: %s FILE.raw RATE\n", argv[0]);
    return 2;
  }
  const double rate = std::atof(argv[2]);
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::copy(bytes.begin(), bytes.begin() + static_cast<long>(samples.size() * sizeof(float)),
            reinterpret_cast<char*>(samples.data()));
  std::vector<double> left(samples.size() / 2);
  for (size_t i = 0; i < left.size(); ++i)
    left[i] = samples[2 * i];

  std::vector<double> power(kWindow / 2, 0.0);
  int notes = 0;
  for (size_t i = 0; i + kSkip + kWindow <= left.size();)
  {
    if (std::fabs(left[i]) < kOnset)
    {
      ++i;
      continue;
    }
    vqtest::AddPowerSpectrum(left, i + kSkip, kWindow, power);
    ++notes;
    // The next note: past this one's window and a stretch of quiet.
    i += kSkip + kWindow;
    while (i < left.size() && std::fabs(left[i]) >= kOnset)
      ++i;
  }
  if (notes == 0)
  {
    std::fprintf(stderr, "no note in %s\n", argv[1]);
    return 1;
  }
  std::printf("%.3f\n", vqtest::StrongestPartial(power, rate, 100.0, 8000.0));
  std::fprintf(stderr, "%d notes\n", notes);
  return 0;
}
