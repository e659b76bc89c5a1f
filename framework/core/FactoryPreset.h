// The framework's record of one factory preset: a name and the parameter state it recalls.
#pragma once

#include "StateChunk.h"

namespace iplug
{

struct FactoryPreset
{
  static constexpr int kMaxNameLength = 255;

  bool initialised = false;
  char name[kMaxNameLength + 1] = "empty"; // NUL-terminated
  StateChunk chunk;                        // one double per parameter, in index order; empty until made
};

} // namespace iplug
