// The factory preset table: one typed row per preset, in factory order.
#pragma once

#include "VellacornQuillon.h"
#include "engine.h"

struct FactoryPresetRow
{
  const char* name;
  double values[kNumParams]; // plain values, parameter index order
};

extern const FactoryPresetRow kFactoryPresets[kNumPresets];
