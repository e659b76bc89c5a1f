// The product's plug-in in the standalone host, on a fake driver whose server switches its rate while the
// stream plays: the new rate reaches the plug-in, and at every rate a server may pick the notes keep their
// pitch, and the sections built on delay lines (created once, for 44100 Hz) still sound and stay finite, with
// no read outside a line.
#include "HostFixture.h"
#include "IPlugAPP.h"
#include "PowerPeak.h"
#include "VellacornQuillon.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using namespace vqtest;

const double kRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
constexpr int kBuffer = 512;

struct Played
{
  std::vector<double> left;
  double peak = 0.0;
  bool finite = true;
};

struct AppRateFixture : HostFixture
{
  // The program started at 48000 Hz with the parameters in `values` changed from the start; the server then
  // runs `rate`, and note 60 is played for `seconds` from the next buffer on.
  Played PlayAfterTheServerSwitchesTo(double rate, double seconds,
                                      const std::vector<std::pair<int, double>>& values)
  {
    devices.drivers["jack"].serverSetsFormat = true;
    WriteAll(settings, "[audio]\ndriver=jack\n");
    iplug::AppHostOptions options;
    options.productName = "Product";
    options.settingsPath = settings;
    options.endingWait = std::chrono::milliseconds(10); // nothing delivers buffers but the test
    options.watchInterval = std::chrono::milliseconds(5);
    host = std::make_unique<iplug::IPlugAPPHost>(devices, options,
                                                 [&values](iplug::IPlugAPPHost&)
                                                 {
                                                   auto plug = std::make_unique<VellacornQuillon>(
                                                       iplug::InstanceInfo{});
                                                   for (const auto& [index, value] : values)
                                                     plug->GetParam(index)->Set(value);
                                                   return std::make_unique<iplug::IPlugAPP>(std::move(plug));
                                                 });
    Played played;
    if (!host->Init() || !host->AudioRunning() || host->SampleRate() != 48000)
    {
      ADD_FAILURE() << "the program does not play at 48000 Hz";
      return played;
    }
    FakeAudioDriver* driver = devices.lastDriver;
    for (int i = 0; i < 20; ++i)
      driver->Deliver(kBuffer);
    driver->serverRate = static_cast<unsigned>(rate);
    if (!WaitUntil([&] { return host->SampleRate() == rate && host->AudioRunning(); },
                   std::chrono::seconds(5)))
    {
      ADD_FAILURE() << "the program still renders for " << host->SampleRate() << " Hz";
      return played;
    }
    const size_t before = devices.lastHistory->Buffers().size();
    const unsigned char note[3] = {0x90, 60, 110};
    host->QueueMidi(note, 3);
    for (int i = 0; i < static_cast<int>(rate * seconds) / kBuffer; ++i)
      driver->Deliver(kBuffer);
    const auto buffers = devices.lastHistory->Buffers();
    for (size_t b = before; b < buffers.size(); ++b)
      for (size_t k = 0; k < buffers[b][0].size(); ++k)
      {
        const double left = buffers[b][0][k];
        const double right = buffers[b][1][k];
        played.finite = played.finite && std::isfinite(left) && std::isfinite(right);
        played.peak = std::max({played.peak, std::fabs(left), std::fabs(right)});
        played.left.push_back(left);
      }
    host.reset();
    return played;
  }
};

// The strongest partial between `lowHz` and `highHz` in the first 0.34 s (a power of two of frames at that
// rate) past the attack.
double StrongestPartial(const Played& played, double rate, double lowHz = 100.0, double highHz = 8000.0)
{
  size_t window = 1;
  while (window * 2 <= static_cast<size_t>(rate * 0.34))
    window *= 2;
  std::vector<double> power;
  vqtest::AddPowerSpectrum(played.left, static_cast<size_t>(rate * 0.01), window, power);
  return vqtest::StrongestPartial(power, rate, lowHz, highHz);
}

TEST_F(AppRateFixture, EveryRateAServerMayPickKeepsThePitchAndTheDelayLines)
{
  const double reference = StrongestPartial(PlayAfterTheServerSwitchesTo(48000, 0.5, {}), 48000);
  // The resonance's tinny network with the tone at its top reads its delay lines furthest back; the ring
  // section's lines hold 1024 samples whatever the rate.
  const std::vector<std::pair<int, double>> delays = {{kParamResonanceOnOff, 1},  {kParamResonanceType, 1},
                                                      {kParamResonanceTone, 1.0}, {kParamResonanceDecay, 0.9},
                                                      {kParamResonanceVol, 1.0},  {kParamRingOnOff, 1},
                                                      {kParamRingTone, 1.0},      {kParamRingLength, 0.9}};
  for (double rate : kRates)
  {
    SCOPED_TRACE(std::to_string(static_cast<int>(rate)) + " Hz");
    // The metal section's filter shapes the partials differently at each rate (its coefficients scale with
    // 48000 / rate), so the partial is looked for near where it lies at 48000 Hz: rendered for another rate
    // than the one played, it would lie 8 % or more away.
    const double partial = StrongestPartial(PlayAfterTheServerSwitchesTo(rate, 0.5, {}), rate,
                                            reference * 0.95, reference * 1.05);
    EXPECT_NEAR(partial / reference, 1.0, 0.003)
        << "the partial lies at " << partial << " Hz, at 48000 Hz at " << reference << " Hz";

    const Played plain = PlayAfterTheServerSwitchesTo(rate, 1.0, {});
    const Played ringing = PlayAfterTheServerSwitchesTo(rate, 1.0, delays);
    EXPECT_TRUE(ringing.finite);
    EXPECT_LE(ringing.peak, 0.95) << "the output leaves its clamp";
    double difference = 0.0;
    for (size_t i = 0; i < ringing.left.size(); ++i)
      difference = std::max(difference, std::fabs(ringing.left[i] - plain.left[i]));
    EXPECT_GT(difference, 0.01) << "the sections on delay lines add nothing";
  }
}

} // namespace
