// What a host shows of the built bundle's parameters: a host that fills its view from the declared defaults
// and re-reads the values only when the instrument asks, at insertion, after a reload and after a restore.
#include "ModuleFixture.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{

using namespace vst3;
using vqtest::ClassId;
using vqtest::DoubleAt;
using vqtest::kNumPluginParams;
using vqtest::PutDouble;
using vqtest::Vst3Module;

// Parameters whose value in the host's view differs from the instrument's own, read from its state.
int Differences(vqtest::ArdourLikeHost& host)
{
  const std::vector<uint8> state = host.Plugin().GetState();
  int differ = 0;
  for (int port = 0; port < host.Count(); ++port)
  {
    if (host.Id(port) >= static_cast<ParamID>(kNumPluginParams)) continue;
    // The host keeps floats: far below any step, far above their rounding.
    if (std::fabs(host.Plain(port) - DoubleAt(state, static_cast<int>(host.Id(port)))) > 1e-6) ++differ;
  }
  return differ;
}

int InstrumentPorts(const vqtest::ArdourLikeHost& host)
{
  int n = 0;
  for (int port = 0; port < host.Count(); ++port)
    n += host.Id(port) < static_cast<ParamID>(kNumPluginParams) ? 1 : 0;
  return n;
}

// Ardour's sequence: the view starts from the declared defaults and is re-read only when the instrument asks.
TEST_F(Vst3Module, AHostSeesTheInstrumentsValuesFromInsertionAndAfterReload)
{
  std::vector<float> ports;
  std::vector<uint8> saved;
  {
    vqtest::ArdourLikeHost ardour(module->Factory(), ClassId(), host);
    ASSERT_TRUE(ardour.Ok());
    EXPECT_EQ(InstrumentPorts(ardour), 49); // the two preset integers cannot be automated
    EXPECT_GE(ardour.Restarts(), 1);
    EXPECT_EQ(Differences(ardour), 0);
    // The declared defaults stay what hosts are given as defaults.
    ParameterInfo info{};
    ASSERT_EQ(ardour.Plugin().controller->getParameterInfo(45, info), kResultOk);
    EXPECT_EQ(info.defaultNormalizedValue, 0.5);

    // A state loaded behind the host's back (a preset file, an undo) is re-read too.
    std::vector<uint8> other = ardour.Plugin().GetState();
    PutDouble(other, 0, 2.0);
    PutDouble(other, 23, 1.0);
    PutDouble(other, 45, 0.25);
    ASSERT_EQ(ardour.Plugin().SetState(other), kResultOk);
    EXPECT_EQ(Differences(ardour), 0);
    EXPECT_EQ(ardour.Plugin().controller->getParamNormalized(23), 1.0);

    ASSERT_TRUE(ardour.Plugin().Start(48000.0, 256));
    ASSERT_EQ(ardour.Process(256), kResultOk);
    EXPECT_EQ(ardour.Plugin().GetState(), other);
    ports = ardour.Ports();
    saved = ardour.Plugin().GetState();
  }

  vqtest::ArdourLikeHost reloaded(module->Factory(), ClassId(), host);
  ASSERT_TRUE(reloaded.Ok());
  ASSERT_TRUE(reloaded.LoadSession(ports, saved));
  EXPECT_EQ(Differences(reloaded), 0);
  ASSERT_TRUE(reloaded.Plugin().Start(48000.0, 256));
  ASSERT_EQ(reloaded.Process(256), kResultOk);
  // The saved port values went to the processor first, the restored state's own values after them.
  EXPECT_EQ(reloaded.Plugin().GetState(), saved);
  EXPECT_EQ(Differences(reloaded), 0);
  EXPECT_EQ(reloaded.RestartsOffItsThread(), 0);
}

// Hosts take restartComponent on their UI thread only: a restore elsewhere is announced there later.
TEST_F(Vst3Module, ARestoreOffTheUIThreadIsAnnouncedOnTheUIThread)
{
  vqtest::ArdourLikeHost ardour(module->Factory(), ClassId(), host);
  ASSERT_TRUE(ardour.Ok());
  std::vector<uint8> other = ardour.Plugin().GetState();
  PutDouble(other, 1, 0.125);
  PutDouble(other, 48, 2.0);
  std::thread restorer([&] { EXPECT_EQ(ardour.Plugin().SetState(other), kResultOk); });
  restorer.join();
  EXPECT_EQ(ardour.RestartsOffItsThread(), 0);
  EXPECT_EQ(Differences(ardour), 2);

  // The host's next UI-thread call on the controller side delivers it.
  MemoryStream stream(other);
  ASSERT_EQ(ardour.Plugin().controller->setComponentState(&stream), kResultOk);
  EXPECT_EQ(Differences(ardour), 0);
  EXPECT_EQ(ardour.RestartsOffItsThread(), 0);
}

} // namespace
