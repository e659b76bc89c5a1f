// The instrument's editor inside the VST3 wrapper: its control groups show what the engine plays, also when
// a host sets values on the controller side alone, which never reaches the engine.
#include "EditorInstall.h"
#include "IGraphics.h"
#include "IPlugVST3.h"
#include "VellacornQuillon.h"
#include "Vst3HostObjects.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <memory>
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

} // namespace
