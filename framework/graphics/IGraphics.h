// The editor: one control list in attach order over a fixed layout space in units, shown at a draw scale.
// It dispatches mouse events to controls, carries parameter edits both ways between controls and its
// delegate, runs deferred tasks between events, repaints dirty regions, and is hosted either offscreen (an
// image, for tests and screenshots) or in an X11 window (top-level or embedded in a host's window).
#pragma once

#include "DrawBackend.h"
#include "Fonts.h"
#include "IControl.h"
#include "IEditor.h"
#include "IEditorDelegate.h"
#include "IGraphicsStructs.h"
#include "ISVG.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace iplug::igraphics
{

class CairoBackend;
class ICornerResizerControl;
class X11Window;

enum class EUIResizerMode
{
  Scale, // dragging the corner changes the draw scale
  Size   // dragging the corner changes the layout size (not used by this product)
};

class IGraphics : public IEditor
{
public:
  // [ui-thread] An editor of width by height units for `delegate` (the plug-in; not owned; may be null in
  // tests), painting at most `fps` times a second, at draw scale `scale`. The draw scale may later range from
  // half to twice it.
  IGraphics(IEditorDelegate* delegate, int width, int height, int fps = 60, float scale = 1.f);
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;
  // [ui-thread] Closes an open window and deletes every control.
  ~IGraphics() override;

  // ---- size and scale, [ui-thread]
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  IRECT GetBounds() const { return {0.f, 0.f, float(mWidth), float(mHeight)}; }
  float GetDrawScale() const { return mDrawScale; }
  float GetMinScale() const { return mMinScale; }
  float GetMaxScale() const { return mMaxScale; }
  int FPS() const { return mFPS; }
  // Pixel size of the editor at the current draw scale (rounded to whole pixels).
  int WindowWidth() const override;
  int WindowHeight() const override;
  // Sets layout size and draw scale (kept within the scale bounds); with resizePlatform an open window
  // follows.
  void Resize(int width, int height, float scale, bool resizePlatform = true);

  // ---- resources, [ui-thread]
  void SetResourcePath(std::string dir) { mResourceDir = std::move(dir); }
  const std::string& GetResourcePath() const { return mResourceDir; }
  // Artwork by file name. Its drawing size is the document's own width and height in px; `dpi` converts
  // lengths given in physical units (`units` is accepted for the callers' sake; px is the only unit used). A
  // missing or unreadable file logs one line and gives an empty image, which draws nothing.
  ISVG LoadSVG(const std::string& name, const char* units = "px", float dpi = 72.f);
  IBitmap LoadBitmap(const std::string& name, int nStates = 1);
  // Loads a font under an identifier; "Nunito" always means the project's checked Nunito file.
  bool LoadFont(const std::string& id, const std::string& resourceName);
  // Gives every fill of the image the colour `color`; strokes and opacity stay (see ISVG::SetTint).
  static void TintSVG(ISVG& svg, IColor color) { svg.SetTint(color); }

  // ---- control list, [ui-thread]
  // Takes ownership and appends the control (drawn over, and hit before, every earlier one), then runs its
  // OnAttached. A tag already in use refuses the control: it is deleted, a line is logged, null is returned.
  IControl* AttachControl(IControl* control, int tag = kNoTag);
  int NControls() const { return int(mControls.size()); }
  IControl* GetControl(int idx) const;
  int GetControlIdx(const IControl* control) const;
  // The control bearing the tag, or null.
  IControl* GetControlWithTag(int tag) const;
  // The control bearing the tag when it is a T (checked), else null.
  template <class T> T* GetControlWithTag(int tag) const { return dynamic_cast<T*>(GetControlWithTag(tag)); }
  // Deletes every control, the corner resizer included, and forgets the captured, hovered and pressed ones.
  // Inside a mouse event the controls are kept alive until the event has returned, so the handler that asked
  // may finish safely.
  void RemoveAllControls();
  void ForAllControls(const std::function<void(IControl&)>& fn);
  void ForControlWithParam(int paramIdx, const std::function<void(IControl&)>& fn);
  // Installs the corner resizer (owned; drawn last, over every control).
  void AttachCornerResizer(ICornerResizerControl* resizer, EUIResizerMode mode = EUIResizerMode::Scale,
                           bool layoutOnResize = false);
  ICornerResizerControl* GetCornerResizer() const { return mCornerResizer.get(); }

  // ---- parameter road, [ui-thread]
  void BeginInformHostOfParamChangeFromUI(int paramIdx);
  void EndInformHostOfParamChangeFromUI(int paramIdx);
  // A control's value goes to the delegate as an edit from the editor; other controls linked to the same
  // parameter follow it.
  void SendParameterValueFromUI(int paramIdx, double normalized, const IControl* sender = nullptr);
  // The delegate's value of a parameter reaches every linked control except the one the mouse holds.
  void SendParamValueFromDelegate(int paramIdx, double normalized) override;

  // ---- mouse events in units, [ui-thread]
  void OnMouseDown(float x, float y, const IMouseMod& mod);
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
  void OnMouseOver(float x, float y, const IMouseMod& mod);
  void OnMouseOut();
  // The topmost control that takes the mouse at (x, y): visible, enabled, not ignoring the mouse.
  IControl* GetMouseControl(float x, float y) const;
  IControl* GetCapturedControl() const { return mCapturedControl; }
  // Called for a press that no control takes (the editor's background, panels and captions), after the
  // press has been handled; null for none.
  void SetBackgroundPressFunc(std::function<void(float x, float y, const IMouseMod& mod)> fn)
  {
    mBackgroundPressFunc = std::move(fn);
  }

  // ---- keys, [ui-thread]
  // The handler sees every key press of the window first; it returns true when it used the key.
  void SetKeyHandlerFunc(std::function<bool(const IKeyPress& key)> fn) { mKeyHandlerFunc = std::move(fn); }
  bool OnKeyDown(const IKeyPress& key);
  IControl* GetHoveredControl() const { return mHoveredControl; }
  // Shown or hidden pointer during drags (the window applies it).
  void HideMouseCursor(bool hide);
  bool IsCursorHidden() const { return mCursorHidden; }

  // ---- deferred tasks, [ui-thread]
  // Runs `task` after the current mouse event has returned (or, outside any event, before the next paint or
  // timer tick). Tasks run in the order given; a task may schedule another.
  void ScheduleDeferred(std::function<void()> task);
  void RunDeferredTasks();
  bool InEvent() const { return mEventDepth > 0; }

  // ---- painting, [ui-thread]
  // The union of the rectangles to repaint, false when nothing is dirty.
  bool IsDirty(IRECT& region) const;
  void SetAllControlsDirty();
  // Paints the region with the current backend: every visible control that meets it, in list order, then the
  // corner resizer; clears the dirty marks.
  void Draw(const IRECT& region);
  // Uses another backend for Draw (not owned), or the Cairo one again with null.
  void SetBackend(DrawBackend* backend);
  DrawBackend& Backend() const { return *mBackend; }

  // Drawing operations for controls' Draw (units; null blend = full opacity).
  void DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend = nullptr);
  void DrawRotatedSVG(const ISVG& svg, float cx, float cy, float width, float height, double angle,
                      const IBlend* blend = nullptr);
  void DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame = 1, const IBlend* blend = nullptr);
  void DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend = nullptr,
                float thickness = 1.f);
  void DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend = nullptr,
                  float thickness = 1.f);
  void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr,
                float thickness = 1.f);
  void FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr);
  void FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius,
                     const IBlend* blend = nullptr);
  void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                    const IBlend* blend = nullptr);
  void DrawText(const IText& text, const std::string& str, const IRECT& bounds,
                const IBlend* blend = nullptr);
  // The width (units) a text takes in its font and size, measured with the font whatever the backend, so
  // that layouts made before any painting measure as painting draws.
  float MeasureText(const IText& text, std::string_view str) const;
  // The text as it fits `width` units: whole, or cut at a character boundary with an ellipsis (TextFit.h).
  std::string FitText(const IText& text, std::string_view str, float width) const;

  // ---- offscreen host, [ui-thread]
  // Paints the whole editor at `scale` (the current draw scale when 0) into a new ARGB image surface that the
  // caller owns (cairo_surface_destroy). Runs pending deferred tasks first.
  cairo_surface_t* RenderToImage(float scale = 0.f);
  // The same, written as a PNG file; false (with a log line) when it cannot be written.
  bool WritePNG(const std::string& path, float scale = 0.f);

  // ---- window host, [ui-thread]
  // Opens an X11 window of the editor's pixel size: a child of `parent` (an X11 window id cast to a pointer)
  // when it is not null, else a top-level window with the title set below. Returns the window id as a
  // pointer, null on failure (no display, for example).
  void* OpenWindow(void* parent) override;
  void SetWindowTitle(std::string title) { mWindowTitle = std::move(title); }
  // A top-level window opened after this belongs to the window `owner` (an X11 window id; 0 for none): the
  // window manager keeps it above its owner and treats the two as one program's windows (WM_TRANSIENT_FOR).
  void SetWindowOwner(unsigned long owner) { mWindowOwner = owner; }
  // Closes the window; the delegate calls it just before deleting the editor. Safe when none is open.
  void CloseWindow() override;
  // The user closed the window: the delegate closes and deletes this editor (without a delegate the window
  // just closes). Nothing may touch the editor after this call.
  void RequestClose();
  bool IsWindowOpen() const { return mWindow != nullptr; }
  unsigned long GetWindowId() const;
  // File descriptor of the display connection (for a host's run loop), -1 without a window.
  int GetWindowFd() const override;
  // Handles every pending window event; returns false once the window has been closed.
  bool ProcessWindowEvents() override;
  // The timer: the delegate's editor timer every 20 ms, deferred tasks, then a repaint of what is dirty.
  void OnTimer() override;
  // When OnTimer next has work: the delegate's timer, and a frame after the last paint while anything is
  // dirty or deferred. Without either (no delegate, nothing to paint) it is the distant future, so that a
  // host's loop sleeps until an event arrives.
  std::chrono::steady_clock::time_point NextTimerDue() const;
  // How many times OnTimer has painted: a host loop that sees it change knows the server was spoken to.
  unsigned long PaintCount() const { return mPaintCount; }
  // A small loop for programs without one of their own: events and timer until the window closes or
  // `keepRunning` returns false.
  void RunWindowLoop(const std::function<bool()>& keepRunning = nullptr);

  // The corner resizer's drag: the pointer at (x, y) units becomes the window's new corner.
  void OnResizeGesture(float x, float y);
  IControl* GetPressedControl() const { return mPressedControl; }

private:
  friend class X11Window;
  void BeginEvent() { ++mEventDepth; }
  void EndEvent();
  void CloseWindowImpl();

  int mWidth, mHeight, mFPS;
  float mDrawScale, mMinScale, mMaxScale;
  std::string mResourceDir;
  FontRegistry mFonts;
  std::unique_ptr<CairoBackend> mCairo;
  DrawBackend* mBackend;

  std::vector<std::unique_ptr<IControl>> mControls;
  std::vector<std::unique_ptr<IControl>> mGraveyard; // removed during an event, freed after it
  std::unique_ptr<ICornerResizerControl> mCornerResizer;
  EUIResizerMode mResizerMode = EUIResizerMode::Scale;
  IControl* mCapturedControl = nullptr;
  IControl* mHoveredControl = nullptr;
  IControl* mPressedControl = nullptr; // the control that took the current press
  std::vector<int> mGestureParams;     // parameters whose host gesture began with the current press
  bool mCursorHidden = false;
  bool mAllDirty = true;
  int mEventDepth = 0;
  std::vector<std::function<void()>> mDeferred;

  std::unique_ptr<X11Window> mWindow;
  std::string mWindowTitle;
  unsigned long mWindowOwner = 0;
  double mLastIdle = 0.0;
  double mLastPaint = 0.0;
  unsigned long mPaintCount = 0;
  std::function<void(float, float, const IMouseMod&)> mBackgroundPressFunc;
  std::function<bool(const IKeyPress&)> mKeyHandlerFunc;
};

} // namespace iplug::igraphics
