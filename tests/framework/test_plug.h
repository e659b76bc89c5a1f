// A small plug-in on the framework core that records what the framework calls, for the core's tests.
#pragma once

#include <string>
#include <vector>

#include "IPlugAPIBase.h"
#include "IPlugProcessor.h"

// One recorded parameter-change call; the defaulted equality lets a test compare a whole vector of
// calls against an expected list.
struct ParamChangeCall
{
  int idx;
  iplug::ParamSource source;
  int offset;
  bool operator==(const ParamChangeCall&) const = default;
};

class TestPlug : public iplug::IPlugProcessor
{
public:
  // Builds the configuration that the constructor passes to the base, with four parameters and the
  // requested preset count.
  static iplug::PluginConfiguration Config(int nPresets = 4)
  {
    iplug::PluginConfiguration c;
    c.nParams = 4;
    c.nPresets = nPresets;
    c.channelIOStr = "1-2";
    c.pluginName = "Test";
    c.vendorVersion = 0x010203;
    return c;
  }

  // Sets up the four parameters in index order, so a parameter's index in tests is its position
  // here; only index 3 is marked as not automatable.
  explicit TestPlug(int nPresets = 4) : iplug::IPlugProcessor(Config(nPresets))
  {
    GetParam(0)->InitEnum("mode", 0, {"a", "b", "c"}, 0, "first");
    GetParam(1)->InitDouble("level", 0.5, 0.0, 1.0, 0.01, "", 0, "second");
    GetParam(2)->InitBool("switch", false, "switch", 0, "first");
    GetParam(3)->InitInt("count", 0, 0, 100, "n", iplug::IParam::kFlagCannotAutomate, "");
  }
  // Stops the audio side while this class's overrides and vectors still exist; the base destructor
  // runs only after these members are gone.
  ~TestPlug() override { StopAudioSide(); }

  // Adds each change to both paramChanges and log, so a test can check where it falls relative to
  // renders, resets and MIDI.
  void OnParamChange(int idx, iplug::ParamSource source, int offset) override
  {
    paramChanges.push_back({idx, source, offset});
    log.push_back("param" + std::to_string(idx));
  }
  // This call has no offset, so 0 is stored.
  void OnParamChangeUI(int idx, iplug::ParamSource source) override { uiChanges.push_back({idx, source, 0}); }
  void HandleMidiMessage(const iplug::MidiMessage& msg) override
  {
    log.push_back("midi" + std::to_string(msg.mData1));
  }
  // Logs the block size, notes whether inputs was null, and fills every connected output channel
  // with 1.0.
  void RenderBlock(double** inputs, double** outputs, int nFrames) override
  {
    log.push_back("render" + std::to_string(nFrames));
    renderInputsNull = inputs == nullptr;
    unsigned int csr = 0;
#if defined(__x86_64__)
    // Reads the SSE control and status register on x86_64 only; on other targets csrInRender stays
    // 0.
    asm volatile("stmxcsr %0" : "=m"(csr));
#endif
    csrInRender = csr;
    for (int ch = 0; ch < NOutChansConnected(); ++ch)
      for (int i = 0; i < nFrames; ++i)
        outputs[ch][i] = 1.0;
  }
  void OnReset() override
  {
    log.push_back("reset");
  }
  void OnActivate(bool active) override
  {
    log.push_back(active ? "on" : "off");
  }
  void OnUIOpen() override
  {
    log.push_back("uiopen");
  }
  void OnUIClose() override
  {
    log.push_back("uiclose");
  }

  using iplug::IPlugProcessor::StopAudioSide;

  std::vector<ParamChangeCall> paramChanges;
  std::vector<ParamChangeCall> uiChanges;
  std::vector<std::string> log;
  bool renderInputsNull = false;
  unsigned int csrInRender = 0;
};

// A wrapper stand-in that records host notifications.
class RecordingAPI : public iplug::IPlugAPIBase
{
public:
  iplug::EAPI GetAPI() const override { return iplug::kAPIVST3; }
  void NotifyHostOfParamValue(int idx, double normalized) override { notified.push_back({idx, normalized}); }
  void BeginInformHostOfParamChange(int idx) override { gestures.push_back(idx); }
  // Ends are stored as -1 - idx so they share one vector with begins and stay distinct even for
  // index 0: ending index 0 gives -1, ending index 2 gives -3.
  void EndInformHostOfParamChange(int idx) override { gestures.push_back(-1 - idx); }
  // Counts refresh requests; no index is recorded.
  void InformHostOfParamValuesChanged() override { ++refreshes; }

  std::vector<std::pair<int, double>> notified;
  std::vector<int> gestures;
  int refreshes = 0;
};
