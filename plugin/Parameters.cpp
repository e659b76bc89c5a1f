/*
 * Lists every parameter once, with its index, display name, kind, editor group and item texts, and
 * declares each one on the framework's parameter objects. DeclareParameters walks the table and
 * picks the framework initialiser from the row's kind. The static_assert ties the row count to
 * kNumParams, so a parameter without a row, or a surplus row, stops the build.
 */
#include "Parameters.h"

#include "engine.h"

namespace
{
// These short aliases let each table row name its kind briefly.
constexpr ParamKind kOnOff = ParamKind::kOnOff;
constexpr ParamKind kEnum = ParamKind::kEnum;
constexpr ParamKind kInteger = ParamKind::kInteger;
constexpr ParamKind kContinuous = ParamKind::kContinuous;
} // namespace

// The display names are the product's own, spelling included ("stero width", "rattly ").
const ParamRow kParamRows[] = {
    {kParamMetalType, "type", kEnum, "tone", {"copper", "iron", "lead", "tin", "platinum", "aluminium"}},
    {kParamMetalAmpVolume, "amp volume", kContinuous, "tone", {}},
    {kParamMetalAmpDecay, "amp decay", kContinuous, "tone", {}},
    {kParamMetalAmpCurve, "amp curve", kContinuous, "tone", {}},
    {kParamMetalWidth, "stero width", kContinuous, "tone", {}},
    {kParamMetalTone, "tone", kContinuous, "tone", {}},
    {kParamMetalMod, "mod", kContinuous, "tone", {}},
    {kParamMetalFilterFreq, "filter freq", kContinuous, "tone", {}},
    {kParamMetalFilterWidth, "filter width", kContinuous, "tone", {}},
    {kParamMetalFilterEnvDepth, "filter env depth", kContinuous, "tone", {}},
    {kParamNoiseType,
     "type",
     kEnum,
     "noise",
     {"white", "pink", "magenta", "silver", "black", "yellow", "ultraviolet"}},
    {kParamNoiseVolume, "noise volume", kContinuous, "noise", {}},
    {kParamNoiseAmpDecay, "noise amp decay", kContinuous, "noise", {}},
    {kParamNoiseAmpEnvCurve, "noise amp env curve", kContinuous, "noise", {}},
    {kParamNoiseStereoWidth, "noise stereo width", kContinuous, "noise", {}},
    {kParamNoiseFilterFreq, "noise filter freq", kContinuous, "noise", {}},
    {kParamNoiseFilterWidth, "noise filter width", kContinuous, "noise", {}},
    {kParamNoiseFilterEnvDepth, "noise filter env depth", kContinuous, "noise", {}},
    {kParamClickOnOff, "click on/off", kOnOff, "click", {"click off", "click on"}},
    {kParamClickType, "click type", kEnum, "click", {"noise", "sweep", "fm"}},
    {kParamClickVolume, "click volume", kContinuous, "click", {}},
    {kParamClickTone, "click tone", kContinuous, "click", {}},
    {kParamClickDecay, "click decay", kContinuous, "click", {}},
    {kParamVovelOnOff, "vovel on/off", kOnOff, "vovel", {"vovel off", "vovel on"}},
    {kParamVovelType, "vovel type", kEnum, "vovel", {"hoot", "holler", "wail", "yell"}},
    {kParamVovelTone, "vovel tone", kContinuous, "vovel", {}},
    {kParamVovelEnv, "vovel env", kContinuous, "vovel", {}},
    {kParamVovelAttack, "vovel attack", kContinuous, "vovel", {}},
    {kParamVovelDecay, "vovel decay", kContinuous, "vovel", {}},
    {kParamRingOnOff, "ring on/off", kOnOff, "ring", {"ring off", "ring on"}},
    {kParamRingType, "ring type", kEnum, "ring", {"chime", "clang", "clatter", "jangle"}},
    {kParamRingVol, "ring vol", kContinuous, "ring", {}},
    {kParamRingTone, "ring tone", kContinuous, "ring", {}},
    {kParamRingLength, "ring length", kContinuous, "ring", {}},
    {kParamResonanceOnOff, "resonance on/off", kOnOff, "resonance", {"resonance off", "resonance on"}},
    {kParamResonanceVol, "resonance vol", kContinuous, "resonance", {}},
    {kParamResonanceType, "resonance type", kEnum, "resonance", {"dark", "tinny", "rattly ", "rich"}},
    {kParamResonanceTone, "resonance tone", kContinuous, "resonance", {}},
    {kParamResonanceDecay, "resonance decay", kContinuous, "resonance", {}},
    {kParamRingModOnOff, "ring mod on/off", kOnOff, "color", {"ring mod off", "ring mod on"}},
    {kParamRingMod, "ring mod", kContinuous, "color", {}},
    {kParamFilterOnOff, "filter on/off", kOnOff, "color", {"filter off", "filter on"}},
    {kParamFilter, "filter", kContinuous, "color", {}},
    {kParamDriveOnOff, "drive on/off", kOnOff, "color", {"drive off", "drive on"}},
    {kParamDrive, "drive", kContinuous, "drive", {}},
    {kParamMasterVolume, "master volume", kContinuous, "menu", {}},
    {kParamPitch, "pitch", kContinuous, "menu", {}},
    {kParamNoteIn, "note in", kOnOff, "noise", {"manual pitch", "note in"}},
    {kParamVelocity,
     "velocity",
     kEnum,
     "menu",
     {"off", "volume", "tone", "metal decay", "noise decay", "mtl + ns dec"}},
    {kParamPresetCategory, "presetCategory", kInteger, "", {}},
    {kParamPreset, "preset", kInteger, "", {}},
};

// The count comes from the array's own size, so it follows the table as rows are added.
const int kNumParamRows = static_cast<int>(sizeof kParamRows / sizeof kParamRows[0]);
static_assert(sizeof kParamRows / sizeof kParamRows[0] == kNumParams, "one row per parameter");

void DeclareParameters(iplug::IPluginBase& plugin)
{
  // The parameter is found by row.index, not by the row's position, although the rows are kept in
  // index order.
  for (const ParamRow& row : kParamRows)
  {
    iplug::IParam* param = plugin.GetParam(row.index);
    // A row whose index names no parameter on this plugin is skipped instead of dereferencing a
    // null pointer.
    if (!param) continue;
    switch (row.kind)
    {
    case ParamKind::kOnOff:
      // An on/off parameter starts off, uses its display name as the label, and shows texts[0]
      // when off and texts[1] when on.
      param->InitBool(row.name, false, row.name, 0, row.group, row.texts[0], row.texts[1]);
      break;
    case ParamKind::kEnum:
    {
      // The items are counted up to the first null entry, capped at the eight slots the row holds:
      // the metal "type" row gives 6 and the noise "type" row gives 7.
      int count = 0;
      while (count < 8 && row.texts[count])
        ++count;
      // Every enum starts at item 0, the first text in the row.
      param->InitEnum(row.name, 0, row.texts, count, 0, row.group);
      break;
    }
    case ParamKind::kInteger:
      // Only the presetCategory and preset rows use this kind: a value from 0 to 100, starting at
      // 0, that the host cannot automate.
      param->InitInt(row.name, 0, 0, 100, "preset", iplug::IParam::kFlagCannotAutomate, row.group);
      break;
    case ParamKind::kContinuous:
      // Every continuous parameter shares the same range, start value and step.
      param->InitDouble(row.name, 0.5, 0.0, 1.0, 0.01, "", 0, row.group);
      break;
    }
  }
}
