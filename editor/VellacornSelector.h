// The value selector: the name of an enumeration parameter's current item between a left and a right arrow,
// stepping through the items with wrap-around. It draws nothing itself: its children do.
#pragma once

#include "IControls.h"
#include "ISVG.h"

#include <string>

namespace iplug
{
class IEditorDelegate;
}

class VellacornSelector : public iplug::igraphics::IControl, public iplug::igraphics::IVectorBase
{
public:
  // [ui-thread] `label` and `unusedFlag` are accepted for the layout's sake and not used. `delegate` is told
  // of the start and end of each step's edit.
  VellacornSelector(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::ISVG& leftSvg,
                    const iplug::igraphics::ISVG& rightSvg, iplug::IEditorDelegate* delegate, int paramIdx,
                    int itemCount, const std::string& label, const iplug::igraphics::IVStyle& style,
                    bool unusedFlag = false);
  // The children stay in the editor's control list, which owns them.
  ~VellacornSelector() override = default;

  // [ui-thread] Creates the arrows, the dash and the name label and attaches them right after this control.
  void OnAttached() override;
  // [ui-thread] Hides the name and shows a dash while disabled; the arrows then take no input. The selector's
  // own flag stays as it is.
  void SetDisabled(bool disabled) override;
  // [ui-thread] Refreshes the name from the parameter, then the toolkit's marking (and edit).
  void SetDirty(bool triggerAction = true, int valIdx = iplug::igraphics::kNoValIdx) override;
  // [ui-thread] Draws nothing.
  void Draw(iplug::igraphics::IGraphics& g) override;

  // [ui-thread] One item forward / back, wrapping; one host edit each. With two items both go forward.
  void StepForward();
  void StepBack();

  // [ui-thread] The name of the parameter's current plain value, or "" when it has none.
  std::string CurrentDisplayText() const;

  // Children (not owned; null until attached).
  iplug::igraphics::IVLabelControl* GetLabel() const { return label; }
  iplug::igraphics::ISVGButtonControl* GetLeftButton() const { return leftButton; }
  iplug::igraphics::ISVGButtonControl* GetRightButton() const { return rightButton; }
  iplug::igraphics::IVPanelControl* GetDash() const { return dash; }
  int GetItemCount() const { return itemCount; }

private:
  void Step(double delta, bool wrapForward);

  iplug::igraphics::ISVG leftSvg;
  iplug::igraphics::ISVG rightSvg;
  iplug::igraphics::IVLabelControl* label = nullptr;
  iplug::igraphics::ISVGButtonControl* leftButton = nullptr;
  iplug::igraphics::ISVGButtonControl* rightButton = nullptr;
  iplug::igraphics::IVPanelControl* dash = nullptr;
  iplug::IEditorDelegate* delegate;
  int itemCount;
  iplug::igraphics::IVStyle style;
};
