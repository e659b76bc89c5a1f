// The colour-scheme selector: the scheme's name between two arrows. Each step saves the new index in the
// scheme file, relabels the selector and rebuilds the whole editor with the new background.
#pragma once

#include "IControls.h"

class VellacornQuillon;

class VellacornColorSelector : public iplug::igraphics::IControl, public iplug::igraphics::IVectorBase
{
public:
  // [ui-thread] The arrows and the label are created in OnAttached; the editor owns them.
  VellacornColorSelector(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::ISVG& leftSvg,
                         const iplug::igraphics::ISVG& rightSvg, VellacornQuillon& plugin,
                         const iplug::igraphics::IVStyle& style);
  ~VellacornColorSelector() override;

  // [ui-thread]
  void OnAttached() override;
  void Draw(iplug::igraphics::IGraphics&) override {}
  // Hides the label and disables both arrows; the selector's own flag stays.
  void SetDisabled(bool disabled) override;

  void UpdateSchemeLabel();
  // Right arrow: index + 1 modulo the count (truncating: a negative index stays negative).
  void NextScheme();
  // Left arrow: index - 1, wrapping to count - 1 below 0.
  void PrevScheme();

  iplug::igraphics::IVLabelControl* GetLabel() const { return label; }
  iplug::igraphics::ISVGButtonControl* GetLeftButton() const { return leftButton; }
  iplug::igraphics::ISVGButtonControl* GetRightButton() const { return rightButton; }

private:
  // Saves, relabels and lays the editor out again; the rebuild waits until the arrow's press has returned,
  // because it deletes the arrow and this selector.
  void ApplyScheme();

  iplug::igraphics::ISVG leftSvg;
  iplug::igraphics::ISVG rightSvg;
  iplug::igraphics::IVLabelControl* label = nullptr;
  iplug::igraphics::ISVGButtonControl* leftButton = nullptr;
  iplug::igraphics::ISVGButtonControl* rightButton = nullptr;
  VellacornQuillon& plugin;
  iplug::igraphics::IVStyle style;
};
