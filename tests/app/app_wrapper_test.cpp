// The standalone wrapper driving a real framework plug-in object through the host: the host link, the
// "Reset" announcement, and device MIDI reaching HandleMidiMessage at offset 0 before each slice renders.
#include "FakeDevices.h"
#include "IPlugAPP.h"
#include "IPlugAPPHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace vqtest;
using testing::ElementsAre;

namespace
{

// Two parameters, no inputs and two outputs ("0-2"), with MIDI input on; RecordingPlug hands this
// to its base, and the two outputs are the two channels RenderBlock fills.
iplug::PluginConfiguration TestConfig()
{
  iplug::PluginConfiguration config;
  config.nParams = 2;
  config.channelIOStr = "0-2";
  config.plugDoesMidiIn = true;
  config.plugType = 1;
  return config;
}

// Records what reaches the plug-in's overrides; RenderBlock writes the block's sample rate into the outputs.
class RecordingPlug final : public iplug::IPlugProcessor
{
public:
  explicit RecordingPlug(std::vector<std::string>& events)
      : iplug::IPlugProcessor(TestConfig()), mEvents(events)
  {
    GetParam(0)->InitDouble("a", 0.25, 0.0, 1.0, 0.01);
    GetParam(1)->InitDouble("b", 0.5, 0.0, 1.0, 0.01);
  }
  void OnParamChange(int paramIdx, iplug::ParamSource source, int) override
  {
    mEvents.push_back("param " + std::to_string(paramIdx) + " " + iplug::ParamSourceText(source));
  }
  void HandleMidiMessage(const iplug::MidiMessage& msg) override
  {
    mEvents.push_back("midi " + std::to_string(msg.mOffset) + " " + std::to_string(msg.mStatus) + " " +
                      std::to_string(msg.mData1) + " " + std::to_string(msg.mData2));
  }
  // Filling every output sample with the sample rate lets the test tell from the device's buffer
  // that this plug rendered it, at the rate the host set, 48000 here.
  void RenderBlock(double**, double** outputs, int nFrames) override
  {
    mEvents.push_back("render " + std::to_string(nFrames));
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < nFrames; ++i)
        outputs[ch][i] = GetSampleRate();
  }

private:
  std::vector<std::string>& mEvents;
};

} // namespace

TEST(AppWrapper, RunsAFrameworkPlugInThroughTheHost)
{
  CallLog log;
  FakeDeviceLayer devices(log);
  FakeDriverSetup jack;
  jack.devices = {Device(0, "system", true, {48000})};
  jack.openedFrames = 100;
  devices.drivers["jack"] = jack;

  std::vector<std::string> events;
  RecordingPlug* plug = nullptr;
  iplug::AppHostOptions options;
  options.productName = "Product";
  options.endingWait = std::chrono::milliseconds(10);
  iplug::IPlugAPPHost host(devices, options,
                           [&](iplug::IPlugAPPHost&)
                           {
                             auto owned = std::make_unique<RecordingPlug>(events);
                             // The IPlugAPP wrapper owns the processor; this raw pointer stays
                             // valid only while the host lives, which covers the whole test.
                             plug = owned.get();
                             return std::make_unique<iplug::IPlugAPP>(std::move(owned));
                           });
  ASSERT_TRUE(host.Init());
  EXPECT_EQ(plug->GetAPI(), iplug::kAPIAPP);
  EXPECT_TRUE(plug->IsActive());
  EXPECT_EQ(plug->GetSampleRate(), 48000.0);
  // Init announces each parameter once with the Reset source, in index order.
  EXPECT_THAT(events, ElementsAre("param 0 Reset", "param 1 Reset"));

  events.clear();
  devices.lastMidiIn->Send({0x99, 36, 80});
  devices.lastDriver->Deliver();
  // The note-on sent before the delivery (0x99 is 153) reaches HandleMidiMessage at offset 0 ahead
  // of any rendering, and the 100-frame period set by openedFrames is rendered as slices of 64 and
  // then 36 frames.
  EXPECT_THAT(events, ElementsAre("midi 0 153 36 80", "render 64", "render 36"));
  const auto buffers = devices.lastHistory->Buffers();
  // Both channels of the last buffer hold 100 values of 48000, so the two slices together filled
  // the whole period.
  EXPECT_EQ(buffers.back()[0], std::vector<double>(100, 48000.0));
  EXPECT_EQ(buffers.back()[1], std::vector<double>(100, 48000.0));
}
