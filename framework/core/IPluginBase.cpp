/*
 * Keeps the plug-in's configuration texts in owned strings, derives parameter groups on demand
 * from each parameter's group text, and manages factory presets. MakePreset stores one double per
 * parameter in a preset record. RestorePreset reads those doubles back through UnserializeParams,
 * then updates the editor through OnStateRestored and asks the host to re-read the values. Editor
 * edits reach the host through the wrapper pointer set by SetAPI; while that pointer is null they
 * do nothing.
 */
#include "IPluginBase.h"

#include <cstring>

namespace iplug
{

namespace
{
// Constructing a std::string from a null pointer is undefined, so a missing text becomes empty.
std::string TextOrEmpty(const char* text)
{
  return text ? text : "";
}
} // namespace

IPluginBase::IPluginBase(const PluginConfiguration& config)
    : IEditorDelegate(config.nParams), mConfig(config), mPluginName(TextOrEmpty(config.pluginName)),
      mProductName(TextOrEmpty(config.productName)), mMfrName(TextOrEmpty(config.mfrName)),
      mChannelIOStr(TextOrEmpty(config.channelIOStr)), mBundleID(TextOrEmpty(config.bundleID)),
      mPresets(config.nPresets > 0 ? config.nPresets : 0)
{
  // The record handed in lives only through construction: point its texts at our own copies.
  mConfig.pluginName = mPluginName.c_str();
  mConfig.productName = mProductName.c_str();
  mConfig.mfrName = mMfrName.c_str();
  mConfig.channelIOStr = mChannelIOStr.c_str();
  mConfig.bundleID = mBundleID.c_str();
  // Both counts are re-read from what was actually built; a negative nPresets such as -3 becomes 0
  // here.
  mConfig.nParams = NParams();
  mConfig.nPresets = static_cast<int32_t>(mPresets.size());
}

IPluginBase::~IPluginBase() = default;

std::string IPluginBase::GetPluginVersionStr() const
{
  // The packed layout is 16 bits major, 8 minor, 8 patch: 0x00010203 gives "1.2.3".
  const int v = mConfig.vendorVersion;
  return std::to_string((v >> 16) & 0xFFFF) + "." + std::to_string((v >> 8) & 0xFF) + "." +
         std::to_string(v & 0xFF);
}

bool IPluginBase::IsFirstOfGroup(int paramIdx) const
{
  const char* group = mParams[paramIdx]->GetGroup();
  // An empty group means ungrouped, so such a parameter never starts a group.
  if (group[0] == '\0') return false;
  for (int j = 0; j < paramIdx; ++j)
    if (std::strcmp(mParams[j]->GetGroup(), group) == 0) return false;
  return true;
}

// Groups are declared after the base is built, so they are gathered on demand rather than stored.
int IPluginBase::NParamGroups() const
{
  int count = 0;
  for (int i = 0; i < NParams(); ++i)
    if (IsFirstOfGroup(i)) ++count;
  return count;
}

const char* IPluginBase::GetParamGroupName(int groupIdx) const
{
  int seen = 0;
  for (int i = 0; i < NParams(); ++i)
    if (IsFirstOfGroup(i) && seen++ == groupIdx) return mParams[i]->GetGroup();
  return nullptr;
}

int IPluginBase::GetParamUnitID(int paramIdx) const
{
  const IParam* param = GetParam(paramIdx);
  if (!param || param->GetGroup()[0] == '\0') return 0;
  int unit = 0;
  for (int i = 0; i < NParams(); ++i)
  {
    if (!IsFirstOfGroup(i)) continue;
    // Unit ids follow first occurrence: for groups ["", "Osc", "Filt", "Osc"], parameters 1 and 3
    // get unit 1 and parameter 2 gets unit 2.
    ++unit;
    if (std::strcmp(mParams[i]->GetGroup(), param->GetGroup()) == 0) return unit;
  }
  return 0;
}

const FactoryPreset* IPluginBase::GetPreset(int idx) const
{
  if (idx < 0 || idx >= NPresets()) return nullptr;
  return &mPresets[idx];
}

const char* IPluginBase::GetPresetName(int idx) const
{
  const FactoryPreset* preset = GetPreset(idx);
  return preset ? preset->name : nullptr;
}

bool IPluginBase::MakePreset(const char* name, std::span<const double> values)
{
  for (FactoryPreset& preset : mPresets)
  {
    // Records that are already made are skipped, so presets fill in the order MakePreset is
    // called.
    if (preset.initialised) continue;
    preset.initialised = true;
    std::memset(preset.name, 0, sizeof preset.name);
    if (name) std::strncpy(preset.name, name, FactoryPreset::kMaxNameLength);
    preset.chunk.Clear();
    // Values past NParams() are ignored; a shorter list makes a chunk that UnserializeParams reads
    // short, so recalling that preset returns false.
    const size_t count = values.size() < static_cast<size_t>(NParams()) ? values.size() : NParams();
    for (size_t i = 0; i < count; ++i)
      preset.chunk.PutDouble(values[i]);
    return true;
  }
  return false;
}

bool IPluginBase::RestorePreset(int idx)
{
  const FactoryPreset* preset = GetPreset(idx);
  if (!preset) return false;
  // A short read returns -1; position 0 with no parameters also counts as failure.
  if (UnserializeParams(preset->chunk, 0) <= 0) return false;
  mCurrentPresetIdx.store(idx, std::memory_order_release);
  OnStateRestored();
  if (mAPI) mAPI->InformHostOfParamValuesChanged();
  return true;
}

bool IPluginBase::RestorePreset(const char* name)
{
  if (!name || name[0] == '\0') return false;
  // With duplicate names the lowest index wins.
  for (int i = 0; i < NPresets(); ++i)
    if (std::strcmp(mPresets[i].name, name) == 0) return RestorePreset(i);
  return false;
}

bool IPluginBase::SerializeParams(StateChunk& chunk) const
{
  for (const auto& param : mParams)
    chunk.PutDouble(param->Value());
  // Size covers earlier content too, so a chunk that already held data returns true.
  return chunk.Size() > 0;
}

int IPluginBase::UnserializeParams(const StateChunk& chunk, int startPos)
{
  int pos = startPos;
  for (int i = 0; i < NParams() && pos >= 0; ++i)
  {
    double value = 0.0;
    // With three parameters and 16 bytes, parameters 0 and 1 are read, parameter 2 gets 0.0, and
    // -1 is returned.
    pos = chunk.GetDouble(value, pos);
    if (pos < 0) value = 0.0;
    mParams[i]->Set(value);
  }
  // This runs even after a short read.
  OnAllParamsChanged();
  return pos;
}

void IPluginBase::OnParamReset(ParamSource source)
{
  // Offset -1 marks a change outside any audio block.
  for (int i = 0; i < NParams(); ++i)
    OnParamChange(i, source, -1);
  if (!IsUIThread())
    for (int i = 0; i < NParams(); ++i)
      DeferParamChangeToUI(i, source);
}

void IPluginBase::OnStateRestored()
{
  if (IsUIThread())
    SendAllParamValuesToEditor();
  else
    for (int i = 0; i < NParams(); ++i)
      DeferParamChangeToUI(i, kSourcePreset);
}

void IPluginBase::NotifyHostOfParamValue(int paramIdx, double normalizedValue)
{
  if (mAPI) mAPI->NotifyHostOfParamValue(paramIdx, normalizedValue);
}

void IPluginBase::SetParamFromEditor(int paramIdx, double normalizedValue)
{
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  param->SetNormalized(normalizedValue);
  // The host receives the value the parameter now holds, read back after it was set, rather than
  // the raw input.
  NotifyHostOfParamValue(paramIdx, param->GetNormalized());
  OnParamChange(paramIdx, kSourceUI, -1);
}

void IPluginBase::BeginParamGestureFromEditor(int paramIdx)
{
  if (mAPI && GetParam(paramIdx)) mAPI->BeginInformHostOfParamChange(paramIdx);
}

void IPluginBase::EndParamGestureFromEditor(int paramIdx)
{
  if (mAPI && GetParam(paramIdx)) mAPI->EndInformHostOfParamChange(paramIdx);
}

} // namespace iplug
