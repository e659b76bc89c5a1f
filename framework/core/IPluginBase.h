// The plug-in object's main side: its configuration, factory presets, parameter state and host link.
#pragma once

#include <atomic>
#include <span>
#include <string>
#include <vector>

#include "FactoryPreset.h"
#include "IEditorDelegate.h"
#include "IPlugAPIBase.h"
#include "PluginConfiguration.h"
#include "StateChunk.h"

namespace iplug
{

class IPluginBase : public IEditorDelegate
{
public:
  // [ui-thread] Copies what it keeps of the configuration, creates config.nParams parameter objects (without
  // a kind until declared) and config.nPresets empty factory-preset records.
  explicit IPluginBase(const PluginConfiguration& config);
  ~IPluginBase() override;

  // ---- Configuration [any-thread] ----
  const PluginConfiguration& GetConfig() const { return mConfig; } // texts point into this object
  const char* GetPluginName() const { return mPluginName.c_str(); }
  const char* GetProductName() const { return mProductName.c_str(); }
  const char* GetMfrName() const { return mMfrName.c_str(); }
  const char* GetBundleID() const { return mBundleID.c_str(); }
  const char* GetChannelIOStr() const { return mChannelIOStr.c_str(); }
  int GetPluginVersion() const { return mConfig.vendorVersion; }
  // "major.minor.patch" of the packed version.
  std::string GetPluginVersionStr() const;
  int GetUniqueID() const { return mConfig.uniqueID; }
  int GetMfrID() const { return mConfig.mfrID; }
  int GetLatency() const { return mConfig.latency; }
  bool DoesMIDIIn() const { return mConfig.plugDoesMidiIn; }
  bool DoesMIDIOut() const { return mConfig.plugDoesMidiOut; }
  bool DoesMPE() const { return mConfig.plugDoesMPE; }
  bool DoesStateChunks() const { return mConfig.plugDoesChunks; }
  bool IsInstrument() const { return mConfig.plugType == 1; }
  bool HasUI() const { return mConfig.plugHasUI; }
  int GetEditorWidth() const { return mConfig.plugWidth; }
  int GetEditorHeight() const { return mConfig.plugHeight; }

  // ---- Parameter groups, presented to VST3 hosts as units [any-thread, after construction] ----
  // Distinct non-empty groups in order of first occurrence in index order; unit ids are 1-based, 0 is root.
  int NParamGroups() const;
  const char* GetParamGroupName(int groupIdx) const; // groupIdx 0..NParamGroups()-1; null outside
  int GetParamUnitID(int paramIdx) const;            // 0 for an empty group or an unknown index

  // ---- Factory presets ----
  int NPresets() const { return static_cast<int>(mPresets.size()); }
  // [any-thread] The record at idx, or null outside 0..NPresets()-1.
  const FactoryPreset* GetPreset(int idx) const;
  const char* GetPresetName(int idx) const; // null outside the range
  // [ui-thread, construction] Makes the first preset record not yet initialised: copies the name (cut to 255
  // bytes) and appends each value as a double, unchanged, in index order (the first NParams() values at
  // most). Parameter values are not touched. Returns false when every record is already made.
  bool MakePreset(const char* name, std::span<const double> values);
  // [ui-thread] Reads the preset's state with UnserializeParams from position 0. On success (returned
  // position > 0) the current preset index becomes idx, OnStateRestored runs and the host is asked to re-read
  // the values. False, changing nothing, outside 0..NPresets()-1.
  bool RestorePreset(int idx);
  // [ui-thread] Recalls the first preset whose name equals `name` byte for byte; false for a null or empty
  // name or when none is equal (nothing changes then).
  bool RestorePreset(const char* name);
  // [any-thread] Index of the last preset recalled with success; -1 before any.
  int GetCurrentPresetIdx() const { return mCurrentPresetIdx.load(std::memory_order_acquire); }

  // ---- State ----
  // [any-thread] Appends every parameter's plain value, in index order, 8 bytes each, little-endian. True
  // when the chunk is not empty afterwards.
  bool SerializeParams(StateChunk& chunk) const;
  // [any non-audio thread] Reads one double per parameter from startPos, each constrained as it is set; when
  // fewer than 8 bytes remain the parameter being read takes the constrained 0.0 and reading stops (the later
  // parameters keep their values). Then OnAllParamsChanged. Returns startPos + 8 * NParams(), or -1 after a
  // short read.
  int UnserializeParams(const StateChunk& chunk, int startPos);
  // [any non-audio thread] The state a wrapper saves and restores; the parameter chunk unless overridden.
  virtual bool SerializeState(StateChunk& chunk) const { return SerializeParams(chunk); }
  virtual int UnserializeState(const StateChunk& chunk, int startPos)
  {
    return UnserializeParams(chunk, startPos);
  }
  // [any non-audio thread] Hands every parameter, in index order, to OnParamChange(i, source, -1). Wrappers
  // call OnParamReset(kSourceReset) once when they start an instance, before processing. When called off the
  // UI thread every parameter is also deferred to the UI thread (DeferParamChangeToUI).
  void OnParamReset(ParamSource source);
  // [any non-audio thread] OnParamReset(kSourcePreset): what reading a state ends with.
  void OnAllParamsChanged() { OnParamReset(kSourcePreset); }
  // [any non-audio thread] After a preset recall or a host state restore: the open editor receives every
  // parameter's normalised value (directly on the UI thread, else through DeferParamChangeToUI).
  virtual void OnStateRestored();

  // ---- Host link ----
  // [ui-thread] The wrapper that drives this object; null (the default) makes host notifications no-ops.
  void SetAPI(IPlugAPIBase* api) { mAPI = api; }
  IPlugAPIBase* GetAPIBase() const { return mAPI; }
  EAPI GetAPI() const { return mAPI ? mAPI->GetAPI() : kAPIUnknown; }
  // [ui-thread] Tells the host a parameter's normalised value (through the wrapper).
  void NotifyHostOfParamValue(int paramIdx, double normalizedValue);

  // ---- Editor road [ui-thread] ----
  // Sets the parameter from the normalised value, NotifyHostOfParamValue with the parameter's new normalised
  // value, then OnParamChange(paramIdx, kSourceUI, -1).
  void SetParamFromEditor(int paramIdx, double normalizedValue) override;
  void BeginParamGestureFromEditor(int paramIdx) override;
  void EndParamGestureFromEditor(int paramIdx) override;

private:
  bool IsFirstOfGroup(int paramIdx) const;

  PluginConfiguration mConfig;
  std::string mPluginName;
  std::string mProductName;
  std::string mMfrName;
  std::string mChannelIOStr;
  std::string mBundleID;
  std::vector<FactoryPreset> mPresets;
  std::atomic<int> mCurrentPresetIdx{-1};
  IPlugAPIBase* mAPI = nullptr;
};

} // namespace iplug
