// The host side as the plug-in sees it: notifications that a wrapper (VST3 module, standalone host)
// implements and hands to the plug-in object with IPluginBase::SetAPI.
#pragma once

#include "IPlugConstants.h"

namespace iplug
{

// Implemented by each wrapper. Without one set, the plug-in's host notifications do nothing.
class IPlugAPIBase
{
public:
  virtual ~IPlugAPIBase() = default;

  // [any-thread] Which wrapper this is.
  virtual EAPI GetAPI() const = 0;

  // [ui-thread] A parameter changed on the plug-in side (editor gesture, preset selection): tell the host its
  // new normalised value. Empty in the standalone host.
  virtual void NotifyHostOfParamValue(int paramIdx, double normalizedValue) = 0;

  // [ui-thread] An editor gesture on a parameter starts / ends (lets hosts group automation writes).
  virtual void BeginInformHostOfParamChange(int /*paramIdx*/) {}
  virtual void EndInformHostOfParamChange(int /*paramIdx*/) {}

  // [ui-thread] Many parameter values changed at once (a factory preset was recalled): the host should
  // re-read every parameter's normalised value.
  virtual void InformHostOfParamValuesChanged() {}
};

} // namespace iplug
