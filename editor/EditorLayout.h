// The instrument's editor: the tags by which code finds controls, the creation function and the layout that
// fills a graphics object with every control.
#pragma once

namespace iplug::igraphics
{
class IGraphics;
}
class VellacornQuillon;

// Control tags. The groups that the on/off parameters switch are built from 100..800.
enum EditorControlTag : int
{
  kTagClickType = 100,
  kTagClickVolume = 101,
  kTagClickTone = 102,
  kTagClickDecay = 103,
  kTagVovelType = 200,
  kTagVovelTone = 201,
  kTagVovelEnv = 202,
  kTagVovelAttack = 203,
  kTagVovelDecay = 204,
  kTagResonanceVolLabel = 205,
  kTagRingType = 300,
  kTagRingVol = 301,
  kTagRingTone = 302,
  kTagRingLength = 303,
  kTagResonanceType = 400,
  kTagResonanceVol = 401,
  kTagResonanceTone = 402,
  kTagResonanceDecay = 403,
  kTagRingMod = 500,
  kTagFilter = 600,
  kTagDrive = 700,
  kTagPitch = 800,
  kTagPresetPopup = 999,
  kTagPresetBar = 1000,
};

inline constexpr int kEditorWidth = 1100;
inline constexpr int kEditorHeight = 640;
inline constexpr float kEditorDrawScale = 0.8f;

// What differs between the deliverables' editors.
struct EditorLayoutOptions
{
  // The VST3 module shows the trademark caption under the right column; the program does not.
  bool trademarkCaption = false;
};

// [ui-thread] A new graphics object for plug's editor: 1100 by 640 units, 60 frames per second, scale 1.
iplug::igraphics::IGraphics* MakeEditorGraphics(VellacornQuillon& plug);

// [ui-thread] Sets plug.editor to graphics and, when graphics is not null, replaces all its controls with the
// instrument's layout, sized 1100 by 640 at draw scale 0.8. The control groups are switched from the current
// parameter values in either case.
void BuildEditorLayout(VellacornQuillon& plug, iplug::igraphics::IGraphics* graphics,
                       const EditorLayoutOptions& options = {});
