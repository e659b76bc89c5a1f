// The instrument's 51 parameters as one table, and the declaration of them on the framework's objects.
#pragma once

#include "IPluginBase.h"

// How a row of the parameter table is declared.
enum class ParamKind
{
  kOnOff,      // texts[0] off, texts[1] on; label = display name
  kEnum,       // texts = items
  kInteger,    // 0..100, label "preset", cannot automate
  kContinuous, // 0..1, step 0.01, default 0.5
};

struct ParamRow
{
  int index;
  const char* name;
  ParamKind kind;
  const char* group;
  const char* texts[8]; // null after the last
};

// One row per parameter, in index order.
extern const ParamRow kParamRows[];
extern const int kNumParamRows;

// [ui-thread, construction] Declares every parameter of the table on `plugin`.
void DeclareParameters(iplug::IPluginBase& plugin);
