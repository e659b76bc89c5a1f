/*
 * Draws the panel as one rounded rectangle in the style's foreground colour, at full opacity
 * whatever the control's own blend.
 */
#include "VellacornPanel.h"

#include "IGraphics.h"

using namespace iplug::igraphics;

VellacornPanel::VellacornPanel(const IRECT& bounds, const std::string&, const IVStyle& style)
    : IControl(bounds), IVectorBase(style)
{
  AttachIControl(this, "");
  SetIgnoreMouse(true);
  // MakeRects derives mWidgetBounds, which DrawWidget fills; OnResize repeats it so the fill
  // follows new bounds.
  MakeRects(bounds);
}

void VellacornPanel::Draw(IGraphics& g)
{
  DrawWidget(g);
}

void VellacornPanel::DrawWidget(IGraphics& g)
{
  const IBlend full{EBlend::Default, 1.f};
  g.FillRoundRect(GetColor(kFG), mWidgetBounds, mStyle.roundness, &full);
}

void VellacornPanel::OnResize()
{
  MakeRects(mRECT);
}
