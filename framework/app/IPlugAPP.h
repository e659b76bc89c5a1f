// The standalone wrapper around one plug-in object: it is the plug-in's host link (API "standalone") and
// turns the standalone host's calls into the framework's processing calls.
#pragma once

#include "AppPlugin.h"
#include "IPlugAPIBase.h"
#include "IPlugProcessor.h"

#include <memory>

namespace iplug
{

class IPlugAPP final : public AppPlugin, public IPlugAPIBase
{
public:
  // Takes the plug-in made by the product's CreatePlugin. [ui-thread]
  explicit IPlugAPP(std::unique_ptr<IPlugProcessor> plug);
  // Stops processing, then deletes the plug-in. [ui-thread]
  ~IPlugAPP() override;

  IPlugProcessor& Plug() const { return *mPlug; }

  // IPlugAPIBase
  EAPI GetAPI() const override { return kAPIAPP; }
  // The standalone program has no host to tell. [ui-thread]
  void NotifyHostOfParamValue(int, double) override {}

  // AppPlugin: each call keeps the thread rule AppPlugin states for it.
  void SetHostName(const char* name) override;
  void AnnounceAllParams() override;
  void SetProcessingActive(bool active) override;
  void SetProcessingSetup(double sampleRate, int blockSize) override;
  int NumOutputChannels() const override;
  void ProcessMidi(const AppMidiMessage& msg) override;
  void ProcessSysEx(const SysExData& data) override;
  void ProcessSlice(double** outputs, int nFrames, const MidiMessage* midi, int nMidi) override;

private:
  std::unique_ptr<IPlugProcessor> mPlug;
};

} // namespace iplug
