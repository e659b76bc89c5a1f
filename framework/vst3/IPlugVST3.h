// The VST3 wrapper: one reference-counted object that is at once the host's component, audio processor and
// edit controller for a framework plug-in, which it owns and drives.
#pragma once

#include "IPlugAPIBase.h"
#include "IPlugProcessor.h"
#include "Vst3Controller.h"
#include "Vst3Processor.h"

#include <atomic>
#include <memory>
#include <vector>

namespace iplug
{

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// IComponent and IEditController both name a setState and a getState with the same signature; these two
// bridges give each side its own function so one object can answer both differently.
class Vst3ComponentSide : public vst3::IComponent
{
public:
  vst3::tresult setState(vst3::IBStream* state) final { return SetComponentState(state); }
  vst3::tresult getState(vst3::IBStream* state) final { return GetComponentState(state); }
  virtual vst3::tresult SetComponentState(vst3::IBStream* state) = 0;
  virtual vst3::tresult GetComponentState(vst3::IBStream* state) = 0;
};

class Vst3ControllerSide : public vst3::IEditController
{
public:
  vst3::tresult setState(vst3::IBStream* state) final { return SetControllerState(state); }
  vst3::tresult getState(vst3::IBStream* state) final { return GetControllerState(state); }
  virtual vst3::tresult SetControllerState(vst3::IBStream* state) = 0;
  virtual vst3::tresult GetControllerState(vst3::IBStream* state) = 0;
};

class IPlugVST3 final : public Vst3ComponentSide,
                        public vst3::IAudioProcessor,
                        public Vst3ControllerSide,
                        public vst3::IUnitInfo,
                        public vst3::IMidiMapping,
                        public vst3::IProcessContextRequirements,
                        public IPlugAPIBase
{
public:
  // Parameter IDs from here on are the MIDI-mapping parameters: controllers 0-127, channel aftertouch (128)
  // and pitch bend (129) of one MIDI channel. They reach the plug-in as MIDI messages only.
  static constexpr vst3::ParamID kMidiMapParamBase = 0x10000;
  static constexpr int kNumMidiMapParams = vst3::kCountCtrlNumber;
  // Room for one block's events, sized once so process() never allocates. When a block brings more automation
  // points than the room holds, each queue keeps an evenly spread share that always ends with its last point
  // (parameters, and MIDI-mapping parameters, each in their own room); notes have a room of their own.
  static constexpr int kMaxParamChangesPerBlock = 4096;
  static constexpr int kMaxMidiMapPointsPerBlock = 1024;
  static constexpr int kMaxNotesPerBlock = 2048;

  // [ui-thread] Takes ownership of `plugin`, which now reports its host notifications here. Reference
  // count 1.
  explicit IPlugVST3(std::unique_ptr<IPlugProcessor> plugin);

  // [any-thread] The plug-in object this wrapper drives.
  IPlugProcessor* GetPlugin() const { return mPlugin.get(); }

  // ---- FUnknown (one implementation for every interface) [any-thread] ----
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;

  // ---- IPluginBase [ui-thread] ----
  vst3::tresult initialize(vst3::FUnknown* context) override;
  vst3::tresult terminate() override;

  // ---- IComponent [ui-thread; state on any non-audio thread] ----
  vst3::tresult getControllerClassId(vst3::TUID classId) override;
  vst3::tresult setIoMode(vst3::IoMode mode) override;
  vst3::int32 getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
  vst3::tresult getBusInfo(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                           vst3::BusInfo& bus) override;
  vst3::tresult getRoutingInfo(vst3::RoutingInfo& inInfo, vst3::RoutingInfo& outInfo) override;
  vst3::tresult activateBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                            vst3::TBool state) override;
  vst3::tresult setActive(vst3::TBool state) override;
  // The component state: the plug-in's state chunk, then a little-endian int32 bypass flag. A restore whose
  // stream ends early or fails reports failure, but the values it read stay in force, so the open editor and
  // the host are told of them just as after a restore that succeeds.
  vst3::tresult SetComponentState(vst3::IBStream* state) override;
  vst3::tresult GetComponentState(vst3::IBStream* state) override;

  // ---- IAudioProcessor [ui-thread; process on the audio thread: no allocation, no lock] ----
  vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                   vst3::SpeakerArrangement* outputs, vst3::int32 numOuts) override;
  vst3::tresult getBusArrangement(vst3::BusDirection dir, vst3::int32 index,
                                  vst3::SpeakerArrangement& arr) override;
  vst3::tresult canProcessSampleSize(vst3::int32 symbolicSampleSize) override;
  vst3::uint32 getLatencySamples() override;
  vst3::tresult setupProcessing(vst3::ProcessSetup& setup) override;
  vst3::tresult setProcessing(vst3::TBool state) override;
  vst3::tresult process(vst3::ProcessData& data) override;
  vst3::uint32 getTailSamples() override;

  // ---- IProcessContextRequirements [any-thread] ----
  vst3::uint32 getProcessContextRequirements() override { return 0; }

  // ---- IEditController [ui-thread] ----
  // The values already live in the shared parameter objects: nothing to mirror, whatever the stream holds
  // (also after a state the component rejected); the host is told to re-read every parameter
  // (restartComponent with kParamValuesChanged).
  vst3::tresult setComponentState(vst3::IBStream* state) override;
  // The controller keeps no state of its own: it saves nothing and accepts any stream.
  vst3::tresult SetControllerState(vst3::IBStream* state) override;
  vst3::tresult GetControllerState(vst3::IBStream* state) override;
  vst3::int32 getParameterCount() override;
  vst3::tresult getParameterInfo(vst3::int32 paramIndex, vst3::ParameterInfo& info) override;
  vst3::tresult getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                      vst3::String128 string) override;
  vst3::tresult getParamValueByString(vst3::ParamID id, vst3::TChar* string,
                                      vst3::ParamValue& valueNormalized) override;
  vst3::ParamValue normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
  vst3::ParamValue plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plainValue) override;
  vst3::ParamValue getParamNormalized(vst3::ParamID id) override;
  vst3::tresult setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
  // A new handler is told at once that the values differ from the declared defaults.
  vst3::tresult setComponentHandler(vst3::IComponentHandler* handler) override;
  vst3::IPlugView* createView(vst3::FIDString name) override;

  // ---- IUnitInfo [ui-thread] ----
  vst3::int32 getUnitCount() override;
  vst3::tresult getUnitInfo(vst3::int32 unitIndex, vst3::UnitInfo& info) override;
  vst3::int32 getProgramListCount() override { return 0; }
  vst3::tresult getProgramListInfo(vst3::int32, vst3::ProgramListInfo&) override
  {
    return vst3::kResultFalse;
  }
  vst3::tresult getProgramName(vst3::ProgramListID, vst3::int32, vst3::String128) override
  {
    return vst3::kResultFalse;
  }
  vst3::tresult getProgramInfo(vst3::ProgramListID, vst3::int32, vst3::CString, vst3::String128) override
  {
    return vst3::kResultFalse;
  }
  vst3::tresult hasProgramPitchNames(vst3::ProgramListID, vst3::int32) override { return vst3::kResultFalse; }
  vst3::tresult getProgramPitchName(vst3::ProgramListID, vst3::int32, vst3::int16, vst3::String128) override
  {
    return vst3::kResultFalse;
  }
  vst3::UnitID getSelectedUnit() override { return mSelectedUnit; }
  vst3::tresult selectUnit(vst3::UnitID unitId) override;
  vst3::tresult getUnitByBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 busIndex,
                             vst3::int32 channel, vst3::UnitID& unitId) override;
  vst3::tresult setUnitProgramData(vst3::int32, vst3::int32, vst3::IBStream*) override
  {
    return vst3::kNotImplemented;
  }

  // ---- IMidiMapping [ui-thread] ----
  vst3::tresult getMidiControllerAssignment(vst3::int32 busIndex, vst3::int16 channel,
                                            vst3::CtrlNumber midiControllerNumber,
                                            vst3::ParamID& id) override;

  // ---- IPlugAPIBase: the plug-in's notifications to the host [ui-thread] ----
  EAPI GetAPI() const override { return kAPIVST3; }
  void NotifyHostOfParamValue(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  // [any-thread] restartComponent(kParamValuesChanged), at once on the UI thread, else at the next UI-thread
  // call of setComponentState or of the editor view's timer. Also sent after every component state restore,
  // one that reports failure included.
  void InformHostOfParamValuesChanged() override;

  // [any-thread] The bypass flag written with the component state; the plug-in declares no bypass
  // parameter, so it stays false.
  bool IsBypassed() const { return mBypassed; }

private:
  // Only release() deletes: hosts may drop their last reference while processing is still active.
  ~IPlugVST3();

  bool IsMidiMapParam(vst3::ParamID id) const
  {
    return id >= kMidiMapParamBase && id < kMidiMapParamBase + static_cast<vst3::ParamID>(kNumMidiMapParams);
  }
  IParam* PluginParam(vst3::ParamID id) const;
  void CollectBlockEvents(vst3::ProcessData& data);
  void RenderSlices(vst3::AudioBusBuffers& bus, int nChans, int nFrames, bool is64);
  void EnsureScratch(int frames);
  // [ui-thread] Sends a pending restartComponent(kParamValuesChanged) to the component handler.
  void DeliverHostRestart();

  std::atomic<vst3::uint32> mRefs{1};
  std::unique_ptr<IPlugProcessor> mPlugin;
  vst3::FUnknown* mHostContext = nullptr;
  vst3::IComponentHandler* mComponentHandler = nullptr;
  std::atomic<bool> mHostRestartPending{false};

  int mSampleSize = vst3::kSample32;
  int mMaxBlockFrames = 0;
  bool mInitialized = false;
  bool mProcessing = false;
  bool mBypassed = false;
  std::atomic<bool> mAudioOutActive{true};
  std::atomic<bool> mEventInActive{true};
  vst3::UnitID mSelectedUnit = vst3::kRootUnitId;
  // Normalised values of the MIDI-mapping parameters as the host last set them (audio and UI thread).
  std::atomic<double> mMidiMapValues[kNumMidiMapParams] = {};

  // Per-block event storage, sorted by sample offset before use (through the scratch arrays of equal size).
  std::vector<HostParamChange> mParamChanges;
  std::vector<HostParamChange> mParamScratch;
  int mNumParamChanges = 0;
  std::vector<MidiMessage> mMidi;
  std::vector<MidiMessage> mMidiScratch;
  int mNumMidi = 0;
  // Double-precision render buffers for hosts that process 32-bit samples.
  std::vector<double> mScratch;
  int mScratchFrames = 0;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

} // namespace iplug
