// What a host shows of the built bundle's parameters: a host that fills its view from the declared defaults
// and re-reads the values only when the instrument asks, at insertion, after a reload and after any restore,
// a rejected one included.
#include "ModuleFixture.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{

using namespace vst3;
using vqtest::ClassId;
using vqtest::DoubleAt;
using vqtest::Instance;
using vqtest::kNumPluginParams;
using vqtest::kStateBytes;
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
// A state unlike "init" from its first value on: continuous values 0.25, stepped ones at their minimum.
std::vector<uint8> RecognisableState(Instance& inst)
{
  std::vector<uint8> state = inst.GetState();
  for (int i = 0; i < kNumPluginParams; ++i)
  {
    ParameterInfo pi{};
    inst.controller->getParameterInfo(i, pi);
    PutDouble(state, i, pi.stepCount == 0 ? 0.25 : inst.controller->normalizedParamToPlain(pi.id, 0.0));
  }
  return state;
}

// A state the component rejects still leaves in force the values it read (at least the one it was reading
// takes its minimum). The host is told to re-read them, so its view shows what plays, and the controller
// side, handed the same stream next, keeps them.
TEST_F(Vst3Module, AHostReReadsTheValuesARejectedStateLeftInForce)
{
  vqtest::ArdourLikeHost ardour(module->Factory(), ClassId(), host);
  ASSERT_TRUE(ardour.Ok());
  Instance& inst = ardour.Plugin();
  const std::vector<uint8> base = inst.GetState();
  const std::vector<uint8> other = RecognisableState(inst);
  for (const vqtest::StreamCase& c : vqtest::kStateStreams)
  {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(inst.SetState(base), kResultOk);
    ASSERT_EQ(Differences(ardour), 0);
    const int restarts = ardour.Restarts();
    vqtest::ScriptedStream stream(c, other);
    EXPECT_EQ(inst.component->setState(&stream) == kResultOk, c.accepted);
    const std::vector<uint8> inForce = inst.GetState();
    ASSERT_NE(inForce, base); // the case changed values, or it would show nothing
    EXPECT_EQ(ardour.Restarts(), restarts + 1);
    EXPECT_EQ(Differences(ardour), 0);

    stream.Rewind();
    EXPECT_EQ(inst.controller->setComponentState(&stream), kResultOk);
    EXPECT_EQ(inst.GetState(), inForce);
    EXPECT_EQ(Differences(ardour), 0);
  }

  // Every length of a cut state, then random bytes: whatever the result, the view is what plays.
  std::mt19937 rng(19);
  for (int round = 0; round < kStateBytes + 300; ++round)
  {
    const bool cut = round < kStateBytes;
    std::vector<uint8> bytes;
    if (cut)
      bytes.assign(other.begin(), other.begin() + round);
    else
      for (size_t n = rng() % 600; bytes.size() < n;)
        bytes.push_back(static_cast<uint8>(rng()));
    ASSERT_EQ(inst.SetState(base), kResultOk);
    const tresult result = inst.SetState(bytes);
    if (cut)
    {
      EXPECT_NE(result, kResultOk) << bytes.size() << " bytes";
    }
    EXPECT_EQ(Differences(ardour), 0) << (cut ? "cut to " : "random, ") << bytes.size() << " bytes";
  }
  EXPECT_EQ(ardour.RestartsOffItsThread(), 0);
}

} // namespace
