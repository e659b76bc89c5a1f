// The toolkit's control bases (vector style, knob, slider, button) and its stock controls: panel, label,
// text, buttons, pictures, switch, SVG slider, bitmap and the corner resizer.
// Every member function here is [ui-thread].
#pragma once

#include "IControl.h"
#include "IGraphicsStructs.h"
#include "ISVG.h"

#include <string>
#include <vector>

namespace iplug::igraphics
{

enum class EDirection
{
  Vertical,
  Horizontal
};

// A style, a label and a value text for vector controls, and the rectangles derived from the bounds: the
// label on top, the value at the bottom (each only when shown and non-empty), the widget in what remains.
class IVectorBase
{
public:
  IVectorBase(const IVStyle& style, bool labelInWidget = false, bool valueInWidget = false);
  virtual ~IVectorBase() = default;

  // [ui-thread] Binds the vector base to its control and sets the label text.
  void AttachIControl(IControl* control, const std::string& label);
  virtual void DrawWidget(IGraphics&) {}
  // [ui-thread] Background filled with kBG, when it is not transparent.
  void DrawBackground(IGraphics& g, const IRECT& bounds);
  void DrawLabel(IGraphics& g);
  void DrawValue(IGraphics& g, bool mouseOver);
  // [ui-thread] Recomputes the widget, label and value rectangles from the bounds; returns the widget's.
  IRECT MakeRects(const IRECT& parent);

  void SetStyle(const IVStyle& style);
  const IVStyle& GetStyle() const { return mStyle; }
  const IColor& GetColor(EVColor c) const { return mStyle.colorSpec[c]; }
  void SetLabelStr(const std::string& s);
  const std::string& GetLabelStr() const { return mLabelStr; }
  void SetValueStr(const std::string& s);
  const std::string& GetValueStr() const { return mValueStr; }
  const IRECT& GetWidgetBounds() const { return mWidgetBounds; }
  const IRECT& GetLabelBounds() const { return mLabelBounds; }
  const IRECT& GetValueBounds() const { return mValueBounds; }

protected:
  IControl* mControl = nullptr;
  IVStyle mStyle;
  std::string mLabelStr;
  std::string mValueStr;
  IRECT mWidgetBounds, mLabelBounds, mValueBounds;
  bool mLabelInWidget, mValueInWidget;
};

// Mouse handling of knobs: vertical (or horizontal) drags change the value by the drag over the target
// rectangle's size divided by the gearing; Ctrl or Shift gear ten times finer; the wheel adds 0.01 per unit
// (0.001 with Ctrl or Shift).
class IKnobControlBase : public IControl
{
public:
  IKnobControlBase(const IRECT& bounds, int paramIdx = kNoParameter,
                   EDirection direction = EDirection::Vertical, double gearing = 4.0);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;

  void SetGearing(double gearing) { mGearing = gearing; }
  double GetGearing() const { return mGearing; }
  void SetHideCursorOnDrag(bool hide) { mHideCursorOnDrag = hide; }

protected:
  EDirection mDirection;
  double mGearing;
  double mMouseDragValue = 0.0;
  bool mHideCursorOnDrag = true;
  bool mMouseDown = false;
};

// Mouse handling of sliders: a press on a continuous parameter jumps to the pointer within the travel
// rectangle (1 at its top or right end), then drags work as for a knob over the travel's size.
class ISliderControlBase : public IControl
{
public:
  ISliderControlBase(const IRECT& bounds, int paramIdx = kNoParameter,
                     EDirection direction = EDirection::Vertical, double gearing = 4.0,
                     float handleSize = 0.f);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
  void OnResize() override;

  // The rectangle over which the handle travels.
  const IRECT& GetTravelBounds() const { return mTrackBounds; }
  EDirection GetDirection() const { return mDirection; }
  void SetHideCursorOnDrag(bool hide) { mHideCursorOnDrag = hide; }

protected:
  void SnapToMouse(float x, float y);

  EDirection mDirection;
  double mGearing;
  float mHandleSize;
  IRECT mTrackBounds;
  double mMouseDragValue = 0.0;
  bool mHideCursorOnDrag = true;
  bool mMouseDown = false;
};

// A button: a press sets the value to 1 and runs the action once; the release sets it back to 0 without an
// action. A double click counts as a second press.
class IButtonControlBase : public IControl
{
public:
  IButtonControlBase(const IRECT& bounds, IActionFunction action);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
};

// A filled panel in the style's foreground colour.
class IVPanelControl : public IControl, public IVectorBase
{
public:
  IVPanelControl(const IRECT& bounds, const std::string& label = "", const IVStyle& style = DEFAULT_STYLE);
  void Draw(IGraphics& g) override;
  void DrawWidget(IGraphics& g) override;
  void OnResize() override;
};

// A text in the style's value text, over the style's background colour.
class IVLabelControl : public IControl, public IVectorBase
{
public:
  IVLabelControl(const IRECT& bounds, const std::string& text, const IVStyle& style = DEFAULT_STYLE);
  void Draw(IGraphics& g) override;
  void OnResize() override;
  void SetStr(const std::string& text);
  const std::string& GetStr() const { return GetValueStr(); }
};

// A plain text with its own text style and an optional background colour.
class ITextControl : public IControl
{
public:
  ITextControl(const IRECT& bounds, const std::string& str = "", const IText& text = {},
               const IColor& bgColor = COLOR_TRANSPARENT);
  void Draw(IGraphics& g) override;
  void SetStr(const std::string& str);
  const std::string& GetStr() const { return mStr; }
  const IText& GetText() const { return mText; }

protected:
  std::string mStr;
  IText mText;
  IColor mBGColor;
};

// A vector button: a filled (rounded) rectangle in kFG, kPR while pressed, with its label inside.
class IVButtonControl : public IButtonControlBase, public IVectorBase
{
public:
  IVButtonControl(const IRECT& bounds, IActionFunction action = nullptr, const std::string& label = "",
                  const IVStyle& style = DEFAULT_STYLE);
  void Draw(IGraphics& g) override;
  void DrawWidget(IGraphics& g) override;
  void OnResize() override;
};

// A button drawn as artwork: the "on" image while pressed, else the "off" one.
class ISVGButtonControl : public IButtonControlBase
{
public:
  ISVGButtonControl(const IRECT& bounds, IActionFunction action, const ISVG& offImage, const ISVG& onImage);
  void Draw(IGraphics& g) override;

protected:
  ISVG mOffSVG, mOnSVG;
};

// A picture: artwork fitted into the bounds. It takes no mouse input.
class ISVGControl : public IControl
{
public:
  ISVGControl(const IRECT& bounds, const ISVG& svg, bool useLayer = false);
  void Draw(IGraphics& g) override;
  void SetSVG(const ISVG& svg);

protected:
  ISVG mSVG;
};

// A switch drawn by one image per state; each press steps to the next state (wrapping), as an edit.
class ISVGSwitchControl : public IControl
{
public:
  ISVGSwitchControl(const IRECT& bounds, const std::vector<ISVG>& images, int paramIdx = kNoParameter,
                    IActionFunction action = nullptr);
  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  int NStates() const { return int(mImages.size()); }
  int GetSelectedIdx() const;

protected:
  std::vector<ISVG> mImages;
};

// A slider drawn with a track and a handle image. The track fills the bounds' height with its own aspect
// ratio, centred across; the handle has the same scale, its top at the track's top (value 1); the handle
// travels over the track less the handle's own height.
class ISVGSliderControl : public ISliderControlBase
{
public:
  ISVGSliderControl(const IRECT& bounds, const ISVG& handleSvg, const ISVG& trackSvg,
                    int paramIdx = kNoParameter, EDirection direction = EDirection::Vertical,
                    double gearing = 4.0);
  void Draw(IGraphics& g) override;
  void OnResize() override;

  const IRECT& GetTrackRect() const { return mTrackSVGBounds; }
  const IRECT& GetHandleRect() const { return mHandleBounds; }

protected:
  ISVG mHandleSVG, mTrackSVG;
  IRECT mTrackSVGBounds;
  IRECT mHandleBounds;
};

// A bitmap with its top-left corner at (x, y), showing the frame that the value selects.
class IBitmapControl : public IControl
{
public:
  IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter,
                 const IBlend& blend = IBlend{});
  void Draw(IGraphics& g) override;

protected:
  IBitmap mBitmap;
};

// The square in the editor's bottom-right corner that rescales the editor while dragged.
class ICornerResizerControl : public IControl
{
public:
  ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color = IColor{10, 0, 0, 0},
                        const IColor& mouseOverColor = COLOR_BLACK, const IColor& dragColor = COLOR_BLACK);
  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  // [ui-thread] The editor's layout size or scale changed.
  void OnRescale();
  bool IsDragging() const { return mDragging; }

private:
  float mSize;
  IColor mColor, mMouseOverColor, mDragColor;
  bool mDragging = false;
};

} // namespace iplug::igraphics
