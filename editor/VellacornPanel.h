// The instrument's plain box: a rectangle (rounded by the style's roundness) filled with the style's
// foreground colour. It shows no label and takes no mouse input.
#pragma once

#include "IControls.h"

class VellacornPanel : public iplug::igraphics::IControl, public iplug::igraphics::IVectorBase
{
public:
  // [ui-thread] `label` is not shown.
  VellacornPanel(const iplug::igraphics::IRECT& bounds, const std::string& label,
                 const iplug::igraphics::IVStyle& style);

  // [ui-thread]
  void Draw(iplug::igraphics::IGraphics& g) override;
  void DrawWidget(iplug::igraphics::IGraphics& g) override;
  void OnResize() override;
};
