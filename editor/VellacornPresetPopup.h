// The preset popup: an overlay over the whole editor listing every factory preset in columns per category;
// a click on a name selects that preset, a click anywhere else closes the popup.
#pragma once

#include <vector>

#include "IControls.h"

class VellacornQuillon;

class VellacornPresetPopup : public iplug::igraphics::IControl
{
public:
  // [ui-thread] The children are created in OnAttached; the editor owns them.
  VellacornPresetPopup(const iplug::igraphics::IRECT& bounds, VellacornQuillon* plugin);
  VellacornPresetPopup(const iplug::igraphics::IRECT& bounds, VellacornQuillon& plugin)
      : VellacornPresetPopup(bounds, &plugin)
  {
  }
  ~VellacornPresetPopup() override;

  // [ui-thread]
  void OnAttached() override;
  void Draw(iplug::igraphics::IGraphics&) override {}
  // Hides the popup and every child.
  void ClosePopup();
  // Shows the popup and every child.
  void OpenPopup();

  const std::vector<iplug::igraphics::IControl*>& GetChildren() const { return children; }

private:
  std::vector<iplug::igraphics::IControl*> children;
  VellacornQuillon* plugin;
};

// [ui-thread] Shows the open editor's preset popup (tag 999); nothing without an editor or a popup.
void OpenPresetPopup(VellacornQuillon& plugin);
