// The trigger button's press and release.
#include "VellacornTriggerButton.h"

#include "IGraphics.h"

using namespace iplug::igraphics;

VellacornTriggerButton::VellacornTriggerButton(const IRECT& bounds, IActionFunction pressAction_,
                                               IActionFunction releaseAction_, const ISVG& pressedSvg_,
                                               const ISVG& releasedSvg_)
    : IControl(bounds), pressedSvg(pressedSvg_), releasedSvg(releasedSvg_),
      pressAction(std::move(pressAction_)), releaseAction(std::move(releaseAction_))
{
  // Each click of a fast series is a note of its own.
  SetMouseDblAsSingleClick(true);
}

// Runs the press action first, with no control passed, then shows the pressed picture. Because of
// the constructor's setting, a double click also lands here.
void VellacornTriggerButton::OnMouseDown(float, float, const IMouseMod&)
{
  if (pressAction) pressAction(nullptr);
  pressed = true;
  SetDirty(true, kNoValIdx);
}

// Mirrors the press: the release action runs first, then the released picture is shown.
void VellacornTriggerButton::OnMouseUp(float, float, const IMouseMod&)
{
  if (releaseAction) releaseAction(nullptr);
  pressed = false;
  SetDirty(true, kNoValIdx);
}

void VellacornTriggerButton::Draw(IGraphics& g)
{
  // No blend is passed, so the picture is drawn as is.
  g.DrawSVG(pressed ? pressedSvg : releasedSvg, GetRECT());
}
