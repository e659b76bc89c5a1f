// The tags each on/off parameter switches, and switching them in the open editor.
#include "ControlGroups.h"

#include "IGraphics.h"

#include <array>

namespace
{
// These must match the tags the layout gives its controls; a tag that no control bears is skipped
// when a group is switched.
constexpr std::array<int, 4> kClickTags{100, 101, 102, 103};
constexpr std::array<int, 5> kVovelTags{200, 201, 202, 203, 204}; // 205, the resonance "vol" caption, is not
constexpr std::array<int, 4> kRingTags{300, 301, 302, 303};
constexpr std::array<int, 4> kResonanceTags{400, 401, 402, 403};
constexpr std::array<int, 1> kRingModTags{500};
constexpr std::array<int, 1> kFilterTags{600};
constexpr std::array<int, 1> kDriveTags{700};
constexpr std::array<int, 1> kPitchTags{800};
} // namespace

// Each case returns a view of a static array, so the span stays valid after the call. A value
// outside these cases gives an empty span, over which callers loop zero times.
std::span<const int> ControlGroupTags(VellacornQuillon::ControlGroup group)
{
  using G = VellacornQuillon::ControlGroup;
  switch (group)
  {
  case G::kClick:
    return kClickTags;
  case G::kVovel:
    return kVovelTags;
  case G::kRing:
    return kRingTags;
  case G::kResonance:
    return kResonanceTags;
  case G::kRingMod:
    return kRingModTags;
  case G::kFilter:
    return kFilterTags;
  case G::kDrive:
    return kDriveTags;
  case G::kPitch:
    return kPitchTags;
  }
  return {};
}

void SetControlGroupEnabled(VellacornQuillon& plugin, VellacornQuillon::ControlGroup group, bool enabled)
{
  // plug.editor is null when no editor is open; BuildEditorLayout also stores null there when it
  // gets no graphics.
  iplug::igraphics::IGraphics* ui = plugin.editor;
  if (!ui) return;
  for (int tag : ControlGroupTags(group))
    if (iplug::igraphics::IControl* control = ui->GetControlWithTag(tag)) control->SetDisabled(!enabled);
}

VellacornQuillon::ControlGroupHook MakeControlGroupHook(VellacornQuillon& plugin)
{
  // The lambda holds plugin by reference. Install stores it in that same plugin's
  // controlGroupHook, so the reference lasts as long as the hook's owner.
  return [&plugin](VellacornQuillon::ControlGroup group, bool enabled)
  { SetControlGroupEnabled(plugin, group, enabled); };
}
