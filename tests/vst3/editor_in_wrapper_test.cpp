// The instrument's editor inside the VST3 wrapper: its control groups show what the engine plays, also when
// a host sets values on the controller side alone, which never reaches the engine; and after any restore of
// the component state, a rejected one included, its controls and the host show the values in force.
#include "EditorInstall.h"
#include "IGraphics.h"
#include "IPlugVST3.h"
#include "VellacornQuillon.h"
#include "Vst3HostObjects.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{

using namespace vst3;

class EditorInWrapper : public ::testing::Test
{
protected:
  void SetUp() override
  {
    auto plugin = std::make_unique<VellacornQuillon>(iplug::InstanceInfo{});
    plug = plugin.get();
    InstallVst3Editor(*plug);
    wrapper = new iplug::IPlugVST3(std::move(plugin));
    ASSERT_EQ(wrapper->initialize(static_cast<IHostApplication*>(&host)), kResultOk);
    wrapper->setComponentHandler(&host);
    view = wrapper->createView("editor");
    ASSERT_NE(view, nullptr);
    ViewRect size{};
    ASSERT_EQ(view->getSize(&size), kResultOk); // makes and lays out the editor, without a window
    ASSERT_NE(plug->GetUI(), nullptr);
  }
  void TearDown() override
  {
    plug->CloseWindow();
    if (view) view->release();
    wrapper->terminate();
    wrapper->release();
  }

  // Whether every control of the tags is disabled (1), every one enabled (0), or they disagree (-1).
  int Disabled(const std::vector<int>& tags) const
  {
    auto* g = dynamic_cast<iplug::igraphics::IGraphics*>(plug->GetUI());
    int all = -2;
    for (int tag : tags)
    {
      const iplug::igraphics::IControl* control = g->GetControlWithTag(tag);
      if (!control) return -1;
      const int disabled = control->IsDisabled() ? 1 : 0;
      if (all != -2 && all != disabled) return -1;
      all = disabled;
    }
    return all;
  }

  // Values shown by controls bound to a parameter that differ from the parameter's own.
  int StaleControls() const
  {
    auto* g = dynamic_cast<iplug::igraphics::IGraphics*>(plug->GetUI());
    int stale = 0;
    for (int i = 0; i < g->NControls(); ++i)
    {
      const iplug::igraphics::IControl* control = g->GetControl(i);
      for (int v = 0; v < control->NVals(); ++v)
      {
        const int param = control->GetParamIdx(v);
        if (param == iplug::igraphics::kNoParameter) continue;
        if (std::fabs(control->GetValue(v) - plug->GetParam(param)->GetNormalized()) > 1e-12) ++stale;
      }
    }
    return stale;
  }

  IComponent* Component() { return static_cast<IComponent*>(wrapper); }

  std::vector<uint8> State()
  {
    MemoryStream stream;
    EXPECT_EQ(Component()->getState(&stream), kResultOk);
    return stream.Bytes();
  }

  void ProcessChanges(ParameterChangeList& changes)
  {
    std::vector<double> left(64), right(64);
    double* channels[2] = {left.data(), right.data()};
    AudioBusBuffers out{};
    out.numChannels = 2;
    out.channelBuffers64 = channels;
    ProcessData data{};
    data.symbolicSampleSize = kSample64;
    data.numSamples = 64;
    data.numOutputs = 1;
    data.outputs = &out;
    data.inputParameterChanges = &changes;
    ASSERT_EQ(wrapper->process(data), kResultOk);
  }

  vqtest::HostContext host;
  VellacornQuillon* plug = nullptr;
  iplug::IPlugVST3* wrapper = nullptr;
  IPlugView* view = nullptr;
};

// The vovel knobs (the type selector keeps its own flag and disables its children instead).
const std::vector<int> kVovelTags{201, 202, 203, 204};
const std::vector<int> kRingModTags{500};

TEST_F(EditorInWrapper, ControllerSideValuesLeaveTheGroupsAtWhatTheEngineHas)
{
  // "init": vovel off, ring mod on.
  ASSERT_EQ(Disabled(kVovelTags), 1);
  ASSERT_EQ(Disabled(kRingModTags), 0);

  EXPECT_EQ(wrapper->setParamNormalized(kParamVovelOnOff, 1.0), kResultOk);
  EXPECT_EQ(wrapper->setParamNormalized(kParamRingModOnOff, 0.0), kResultOk);
  plug->OnEditorTimer();
  EXPECT_EQ(Disabled(kVovelTags), 1);
  EXPECT_EQ(Disabled(kRingModTags), 0);

  // Once the host sends the values through processing, the engine has them and the editor follows.
  ProcessSetup setup{kRealtime, kSample64, 64, 48000.0};
  ASSERT_EQ(wrapper->setupProcessing(setup), kResultOk);
  ASSERT_EQ(wrapper->setActive(true), kResultOk);
  ParameterChangeList changes;
  changes.Add(kParamVovelOnOff, 0, 1.0);
  changes.Add(kParamRingModOnOff, 0, 0.0);
  ProcessChanges(changes);
  plug->OnEditorTimer();
  EXPECT_EQ(Disabled(kVovelTags), 0);
  EXPECT_EQ(Disabled(kRingModTags), 1);
  ASSERT_EQ(wrapper->setActive(false), kResultOk);
}

// A state the component rejects still leaves in force the values it read: the open editor shows them and the
// host is asked, on its UI thread, to re-read them, as after a state it accepts.
TEST_F(EditorInWrapper, EveryRestoreShowsTheValuesInForce)
{
  const std::vector<uint8> base = State();
  // Unlike "init" from the first value on: continuous values 0.25, stepped ones at their minimum.
  std::vector<uint8> other = base;
  for (int i = 0; i < plug->NParams(); ++i)
  {
    const iplug::IParam* param = plug->GetParam(i);
    vqtest::PutDouble(other, i, param->GetStepped() ? param->GetMin() : 0.25);
  }
  ASSERT_EQ(StaleControls(), 0);
  for (const vqtest::StreamCase& c : vqtest::kStateStreams)
  {
    SCOPED_TRACE(c.name);
    MemoryStream good(base);
    ASSERT_EQ(Component()->setState(&good), kResultOk);
    ASSERT_EQ(StaleControls(), 0);
    const int restarts = host.Restarts();
    vqtest::ScriptedStream stream(c, other);
    EXPECT_EQ(Component()->setState(&stream) == kResultOk, c.accepted);
    ASSERT_NE(State(), base); // the case changed values, or it would show nothing
    EXPECT_EQ(StaleControls(), 0);
    EXPECT_EQ(host.Restarts(), restarts + 1);
  }

  // Restored on another thread: the editor and the host learn of it at the view's next timer tick.
  MemoryStream good(base);
  ASSERT_EQ(Component()->setState(&good), kResultOk);
  const int restarts = host.Restarts();
  std::thread restorer(
      [&]
      {
        const vqtest::StreamCase cutShort{"state cut to 200 bytes", 200, -1, 0, false};
        vqtest::ScriptedStream cut(cutShort, other);
        EXPECT_NE(Component()->setState(&cut), kResultOk);
      });
  restorer.join();
  EXPECT_EQ(host.Restarts(), restarts);
  ITimerHandler* timer = nullptr;
  ASSERT_EQ(view->queryInterface(ITimerHandler::iid.bytes, reinterpret_cast<void**>(&timer)), kResultOk);
  timer->onTimer();
  timer->release();
  EXPECT_EQ(StaleControls(), 0);
  EXPECT_EQ(host.Restarts(), restarts + 1);
}

} // namespace
