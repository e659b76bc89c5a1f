// The base of every editor control: bounds, linked parameters with one normalised value each, hidden and
// disabled flags, blend, tag, dirty marking, and the mouse handlers that the editor calls.
#pragma once

#include "IGraphicsStructs.h"

#include <functional>
#include <initializer_list>
#include <vector>

namespace iplug
{
class IEditorDelegate;
class IParam;
} // namespace iplug

namespace iplug::igraphics
{

class IGraphics;
class IControl;
class IPopupMenu;

inline constexpr int kNoParameter = -1;
inline constexpr int kNoTag = -1;
inline constexpr int kNoValIdx = -1;

// Run when a control's value is committed (a button press, an arrow step); gets the control.
using IActionFunction = std::function<void(IControl*)>;

class IControl
{
public:
  // [ui-thread] A control over `bounds` linked to one parameter (or none) with an optional action.
  explicit IControl(const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction action = nullptr);
  // [ui-thread] A control linked to several parameters, one value each, in the given order.
  IControl(const IRECT& bounds, std::initializer_list<int> params, IActionFunction action = nullptr);
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;
  virtual ~IControl() = default;

  // ---- drawing and life cycle, [ui-thread]
  virtual void Draw(IGraphics& g) = 0;
  // Runs right after the control joined an editor: composite controls attach their children here.
  virtual void OnAttached() {}
  // The bounds changed.
  virtual void OnResize() {}

  // ---- mouse, [ui-thread]; coordinates in editor units
  virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
  virtual void OnMouseUp(float x, float y, const IMouseMod& mod);
  virtual void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  // Default: every linked parameter goes back to its default value.
  virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  virtual void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
  virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
  virtual void OnMouseOut();
  virtual bool IsHit(float x, float y) const { return mTargetRECT.Contains(x, y); }
  // A pop-up menu the control opened was closed (this toolkit opens none; kept for controls that override
  // it).
  virtual void OnPopupMenuSelection(IPopupMenu* /*menu*/, int /*valIdx*/) {}

  // ---- values, [ui-thread]
  int NVals() const { return int(mVals.size()); }
  double GetValue(int valIdx = 0) const;
  // Stores a value without marking or sending anything.
  void SetValue(double value, int valIdx = 0);
  int GetParamIdx(int valIdx = 0) const;
  // The linked parameter object of a value (through the delegate), or null.
  const IParam* GetParam(int valIdx = 0) const;
  void SetParamIdx(int paramIdx, int valIdx = 0);
  // The value index linked to `paramIdx`, or kNoValIdx.
  int LinkedToParam(int paramIdx) const;
  // The editor hands a new value of a linked parameter; a changed value marks the control with
  // SetDirty(false).
  virtual void SetValueFromDelegate(double value, int valIdx = 0);
  // Every linked value (or one) goes to its parameter's default, and is sent as an edit from the editor.
  virtual void SetValueToDefault(int valIdx = kNoValIdx);
  // Clamps the value(s) to 0 to 1 and marks for redraw; with triggerAction sends the value(s) of linked
  // parameters as edits from the editor and runs the action function.
  virtual void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx);
  bool IsDirty() const { return mDirty; }
  void SetClean() { mDirty = false; }

  // ---- flags, [ui-thread]
  virtual void SetDisabled(bool disabled);
  bool IsDisabled() const { return mDisabled; }
  virtual void Hide(bool hide);
  bool IsHidden() const { return mHidden; }
  void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
  bool GetIgnoreMouse() const { return mIgnoreMouse; }
  // A double click reaches the control as a second press instead of OnMouseDblClick.
  void SetMouseDblAsSingleClick(bool single) { mDblAsSingleClick = single; }
  bool GetMouseDblAsSingleClick() const { return mDblAsSingleClick; }
  bool IsMouseOver() const { return mMouseIsOver; }

  // ---- geometry, [ui-thread]
  const IRECT& GetRECT() const { return mRECT; }
  const IRECT& GetTargetRECT() const { return mTargetRECT; }
  void SetRECT(const IRECT& bounds);
  void SetTargetRECT(const IRECT& bounds) { mTargetRECT = bounds; }
  void SetTargetAndDrawRECTs(const IRECT& bounds);

  // ---- blend, tag, action, owner
  const IBlend& GetBlend() const { return mBlend; }
  const IBlend* GetBlendPtr() const { return &mBlend; }
  void SetBlend(const IBlend& blend) { mBlend = blend; }
  int GetTag() const { return mTag; }
  void SetActionFunction(IActionFunction action) { mActionFunction = std::move(action); }
  const IActionFunction& GetActionFunction() const { return mActionFunction; }
  IGraphics* GetUI() const { return mGraphics; }
  // The object the editor works on (the plug-in), or null.
  IEditorDelegate* GetDelegate() const;

protected:
  IRECT mRECT;
  IRECT mTargetRECT;
  IBlend mBlend;
  IActionFunction mActionFunction;
  bool mMouseIsOver = false;

private:
  friend class IGraphics;
  struct Val
  {
    int paramIdx = kNoParameter;
    double value = 0.0;
  };
  std::vector<Val> mVals;
  IGraphics* mGraphics = nullptr;
  int mTag = kNoTag;
  bool mDirty = true;
  bool mDisabled = false;
  bool mHidden = false;
  bool mIgnoreMouse = false;
  bool mDblAsSingleClick = false;
};

} // namespace iplug::igraphics
