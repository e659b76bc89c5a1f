// A button with one action for the press and one for the release and a picture for each state; the editor
// gives it the actions that play and stop the last received note.
#pragma once

#include "IControl.h"
#include "ISVG.h"

class VellacornTriggerButton : public iplug::igraphics::IControl
{
public:
  // [ui-thread]
  VellacornTriggerButton(const iplug::igraphics::IRECT& bounds, iplug::igraphics::IActionFunction pressAction,
                         iplug::igraphics::IActionFunction releaseAction,
                         const iplug::igraphics::ISVG& pressedSvg, const iplug::igraphics::ISVG& releasedSvg);
  ~VellacornTriggerButton() override = default;

  // [ui-thread] Any mouse button: the press action, then the pressed look.
  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  // [ui-thread] The release action, then the released look.
  void OnMouseUp(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  // [ui-thread]
  void Draw(iplug::igraphics::IGraphics& g) override;

  bool IsPressed() const { return pressed; }

private:
  bool pressed = false;
  iplug::igraphics::ISVG pressedSvg;
  iplug::igraphics::ISVG releasedSvg;
  iplug::igraphics::IActionFunction pressAction;
  iplug::igraphics::IActionFunction releaseAction;
};
