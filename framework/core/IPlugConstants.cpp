/*
 * Turns a parameter-change source into its display text; the table follows the enumeration's
 * order, so both must change together.
 */
#include "IPlugConstants.h"

namespace iplug
{

const char* ParamSourceText(ParamSource source)
{
  static const char* const kTexts[kNumParamSources] = {"Reset",           "Host",      "Preset", "UI",
                                                       "Editor Delegate", "Recompile", "Unknown"};
  if (source < 0 || source >= kNumParamSources) return kTexts[kSourceUnknown];
  return kTexts[source];
}

} // namespace iplug
