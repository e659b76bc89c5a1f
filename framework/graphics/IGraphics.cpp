/*
 * Runs the editor: it owns the controls, hands them mouse input, routes parameter values between
 * controls and the delegate, and paints dirty regions through a draw backend, Cairo by default,
 * into an X11 window or an offscreen image. The controls live as unique pointers in mControls in
 * drawing order, and the corner resizer is held apart in mCornerResizer and always checked and
 * drawn after them. Each event runs inside BeginEvent and EndEvent: controls removed meanwhile
 * wait in mGraveyard, and deferred tasks run, only once the outermost bracket closes. Each press
 * opens host gestures for the pressed control's parameters, and the release closes them. OnTimer,
 * driven by RunWindowLoop or by a host, runs the delegate's idle work every kEditorTimerMs and
 * paints whatever is dirty.
 */
#include "IGraphics.h"

#include "CairoBackend.h"
#include "GraphicsLog.h"
#include "IControls.h"
#include "Resources.h"
#include "TextFit.h"
#include "X11Window.h"

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <poll.h>

namespace iplug::igraphics
{

namespace
{
double NowSeconds()
{
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

// A non-positive fps falls back to 60 and a non-positive scale to 1; scaling is then limited to
// half and double the starting scale, so 1.5 allows 0.75 to 3. The backend's lambda reads
// mResourceDir when it is called, not when it is built.
IGraphics::IGraphics(IEditorDelegate* delegate, int width, int height, int fps, float scale)
    : mWidth(width), mHeight(height), mFPS(fps > 0 ? fps : 60), mDrawScale(scale > 0.f ? scale : 1.f),
      mMinScale(0.5f * mDrawScale), mMaxScale(2.f * mDrawScale), mResourceDir(DefaultResourceDir()),
      mCairo(std::make_unique<CairoBackend>(mFonts, [this] { return mResourceDir; })), mBackend(mCairo.get())
{
  SetDelegate(delegate);
}

IGraphics::~IGraphics()
{
  // The window is closed first, so open host gestures end while the delegate and controls still
  // exist; the pointers are then cleared so that nothing refers to controls as they are destroyed.
  CloseWindowImpl();
  mCapturedControl = mHoveredControl = mPressedControl = nullptr;
  mCornerResizer.reset();
  mControls.clear();
  mGraveyard.clear();
}

int IGraphics::WindowWidth() const
{
  // Window pixels are layout units times the draw scale: 400 units at 1.5 give 600 pixels.
  return int(std::lround(mWidth * double(mDrawScale)));
}

int IGraphics::WindowHeight() const
{
  return int(std::lround(mHeight * double(mDrawScale)));
}

void IGraphics::Resize(int width, int height, float scale, bool resizePlatform)
{
  mWidth = width;
  mHeight = height;
  // NaN keeps the current scale, and other values are clamped between the limits: with a maximum
  // of 2, a request for 3 gives 2.
  mDrawScale = std::isnan(scale) ? mDrawScale : std::fmax(mMinScale, std::fmin(mMaxScale, scale));
  if (mCornerResizer) mCornerResizer->OnRescale();
  SetAllControlsDirty();
  // The platform window gets its new pixel size only when asked and only when a window exists.
  if (resizePlatform && mWindow) mWindow->Resize(WindowWidth(), WindowHeight());
}

// ---- resources

ISVG IGraphics::LoadSVG(const std::string& name, const char* units, float dpi)
{
  const std::string path = FindResource(mResourceDir, name);
  // A missing resource is logged and gives a default ISVG, which ISVGSliderControl detects through
  // IsValid.
  if (path.empty())
  {
    GraphicsLog("cannot load SVG \"" + name + "\": not found in " + mResourceDir);
    return {};
  }
  // The drawing size is the document's width and height in px; other units in the file go through the dpi.
  (void)units;
  return ISVG::FromFile(path, dpi);
}

IBitmap IGraphics::LoadBitmap(const std::string& name, int nStates)
{
  const std::string path = FindResource(mResourceDir, name);
  if (path.empty())
  {
    GraphicsLog("cannot load bitmap \"" + name + "\": not found in " + mResourceDir);
    return {};
  }
  return IBitmap::FromFile(path, nStates);
}

bool IGraphics::LoadFont(const std::string& id, const std::string& resourceName)
{
  return mFonts.Load(id, resourceName, mResourceDir);
}

// ---- control list

IControl* IGraphics::AttachControl(IControl* control, int tag)
{
  // Null gives null and changes nothing.
  if (!control) return nullptr;
  if (tag != kNoTag && GetControlWithTag(tag))
  {
    GraphicsLog("refused a control with tag " + std::to_string(tag) + ": the tag is already in use");
    // A refused control is deleted here, so ownership passes to the editor even on refusal and the
    // caller must not use the pointer after a null return.
    delete control;
    return nullptr;
  }
  // Set before OnAttached, so GetUI and GetDelegate already work inside it.
  control->mGraphics = this;
  control->mTag = tag;
  // A new control is dirty, so the next paint includes its rectangle.
  control->mDirty = true;
  mControls.emplace_back(control);
  // Children that a composite attaches here land right after it.
  control->OnAttached();
  return control;
}

IControl* IGraphics::GetControl(int idx) const
{
  // Out-of-range indices, negative ones included, give null.
  return idx >= 0 && idx < NControls() ? mControls[size_t(idx)].get() : nullptr;
}

int IGraphics::GetControlIdx(const IControl* control) const
{
  for (int i = 0; i < NControls(); ++i)
    if (mControls[size_t(i)].get() == control) return i;
  return -1;
}

IControl* IGraphics::GetControlWithTag(int tag) const
{
  // kNoTag never matches, so any number of untagged controls can exist side by side.
  if (tag == kNoTag) return nullptr;
  for (const auto& c : mControls)
    if (c->mTag == tag) return c.get();
  return nullptr;
}

void IGraphics::RemoveAllControls()
{
  // The mouse pointers are cleared first, so later events cannot reach a removed control;
  // OnMouseUp then finds no captured control.
  mCapturedControl = mHoveredControl = mPressedControl = nullptr;
  if (mCursorHidden) HideMouseCursor(false);
  // The corner resizer joins the list so that it is removed with the rest, which leaves
  // mCornerResizer empty.
  if (mCornerResizer) mControls.push_back(std::move(mCornerResizer));
  // The list is emptied first, so that destructors (and anything they call) see a consistent, empty editor.
  std::vector<std::unique_ptr<IControl>> doomed;
  doomed.swap(mControls);
  // Everything is repainted, since the areas the removed controls covered must be cleared.
  mAllDirty = true;
  if (InEvent())
  {
    // The handler that asked may be a method of one of these controls: they die when the event returns.
    for (auto& c : doomed)
      mGraveyard.push_back(std::move(c));
  }
  // Outside an event this destroys the controls now; inside one the vector is already empty and
  // the graveyard destroys them in the outermost EndEvent.
  doomed.clear();
}

void IGraphics::ForAllControls(const std::function<void(IControl&)>& fn)
{
  // Index loop: fn may attach controls (never remove them outside an event's graveyard rule).
  for (size_t i = 0; i < mControls.size(); ++i)
    fn(*mControls[i]);
}

void IGraphics::ForControlWithParam(int paramIdx, const std::function<void(IControl&)>& fn)
{
  // The corner resizer is not in mControls and is never visited here.
  for (size_t i = 0; i < mControls.size(); ++i)
    if (mControls[i]->LinkedToParam(paramIdx) != kNoValIdx) fn(*mControls[i]);
}

void IGraphics::AttachCornerResizer(ICornerResizerControl* resizer, EUIResizerMode mode, bool)
{
  // Inside an event the old resizer stays alive in the graveyard until the event returns;
  // otherwise the reset below deletes it.
  if (mCornerResizer && InEvent()) mGraveyard.push_back(std::move(mCornerResizer));
  // The editor takes ownership; passing null removes the resizer.
  mCornerResizer.reset(resizer);
  mResizerMode = mode;
  if (resizer)
  {
    resizer->mGraphics = this;
    // Positioned in the layout's corner before its OnAttached runs.
    resizer->OnRescale();
    resizer->OnAttached();
  }
}

// ---- parameter road

void IGraphics::BeginInformHostOfParamChangeFromUI(int paramIdx)
{
  // Gestures are opened only for parameters the delegate knows; the end below checks the same, so
  // unknown indices are skipped on both sides.
  if (IEditorDelegate* d = GetDelegate(); d && d->GetParam(paramIdx))
    d->BeginParamGestureFromEditor(paramIdx);
}

void IGraphics::EndInformHostOfParamChangeFromUI(int paramIdx)
{
  if (IEditorDelegate* d = GetDelegate(); d && d->GetParam(paramIdx)) d->EndParamGestureFromEditor(paramIdx);
}

void IGraphics::SendParameterValueFromUI(int paramIdx, double normalized, const IControl* sender)
{
  IEditorDelegate* d = GetDelegate();
  // Without a delegate or a known parameter nothing is set and no other control is updated.
  if (!d || !d->GetParam(paramIdx)) return;
  d->SetParamFromEditor(paramIdx, normalized);
  // Other views of the same parameter (a slider and its graph) follow the parameter's own value.
  const IParam* param = d->GetParam(paramIdx);
  // Read back after the set, so the other controls show what the parameter now holds rather than
  // the raw value sent.
  const double value = param ? param->GetNormalized() : normalized;
  for (size_t i = 0; i < mControls.size(); ++i)
  {
    IControl* c = mControls[i].get();
    // The sender keeps its own value, so a control being dragged is not overwritten by its own
    // edit.
    if (c == sender) continue;
    if (int v = c->LinkedToParam(paramIdx); v != kNoValIdx) c->SetValueFromDelegate(value, v);
  }
}

void IGraphics::SendParamValueFromDelegate(int paramIdx, double normalized)
{
  for (size_t i = 0; i < mControls.size(); ++i)
  {
    IControl* c = mControls[i].get();
    // The control under the user's hand keeps the user's value until it is released.
    if (c == mCapturedControl) continue;
    if (int v = c->LinkedToParam(paramIdx); v != kNoValIdx) c->SetValueFromDelegate(normalized, v);
  }
}

// ---- mouse

IControl* IGraphics::GetMouseControl(float x, float y) const
{
  // Searched from the last attached, which is painted on top, so the topmost control under the
  // pointer wins.
  for (size_t i = mControls.size(); i-- > 0;)
  {
    IControl* c = mControls[i].get();
    if (c->IsHidden() || c->IsDisabled() || c->GetIgnoreMouse()) continue;
    if (c->IsHit(x, y)) return c;
  }
  return nullptr;
}

void IGraphics::HideMouseCursor(bool hide)
{
  mCursorHidden = hide;
  // The flag is kept even without a window, so the release still knows to show the cursor again.
  if (mWindow) mWindow->ShowCursor(!hide);
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  BeginEvent();
  IControl* c = nullptr;
  // The resizer is tested first because it is painted above every control; only its hidden flag is
  // checked, not disabled or ignore-mouse.
  if (mCornerResizer && !mCornerResizer->IsHidden() && mCornerResizer->IsHit(x, y))
    c = mCornerResizer.get();
  else
    c = GetMouseControl(x, y);
  if (c)
  {
    mCapturedControl = c;
    mPressedControl = c;
    for (int v = 0; v < c->NVals(); ++v)
      if (int p = c->GetParamIdx(v); p != kNoParameter)
      {
        mGestureParams.push_back(p);
        // Gestures open before the control's handler, so values that a press sends at once, as a
        // slider's snap or a button's press, fall inside the gesture.
        BeginInformHostOfParamChangeFromUI(p);
      }
    c->OnMouseDown(x, y, mod);
  }
  EndEvent();
  // Runs after the event bracket has closed, and only when the press hit nothing.
  if (!c && mBackgroundPressFunc) mBackgroundPressFunc(x, y, mod);
}

bool IGraphics::OnKeyDown(const IKeyPress& key)
{
  // False when no key handler is set.
  return mKeyHandlerFunc && mKeyHandlerFunc(key);
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  BeginEvent();
  IControl* c = mCapturedControl;
  // The pointers are cleared before the handler runs, so anything it triggers sees no captured
  // control.
  mCapturedControl = nullptr;
  mPressedControl = nullptr;
  if (c) c->OnMouseUp(x, y, mod);
  // The host's gesture ends even when the pressed control has gone meanwhile.
  std::vector<int> params;
  // Swapped into a local list, so gestures that handlers open while these close are not lost or
  // ended twice.
  params.swap(mGestureParams);
  for (int p : params)
    EndInformHostOfParamChangeFromUI(p);
  if (mCursorHidden) HideMouseCursor(false);
  EndEvent();
}

void IGraphics::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  BeginEvent();
  // Drags go only to the control captured by the press, even when the pointer has left it; a
  // disabled one gets none.
  if (IControl* c = mCapturedControl; c && !c->IsDisabled()) c->OnMouseDrag(x, y, dX, dY, mod);
  EndEvent();
}

void IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  IControl* c = GetMouseControl(x, y);
  // A double click on the resizer is ignored.
  if (mCornerResizer && !mCornerResizer->IsHidden() && mCornerResizer->IsHit(x, y)) return;
  if (!c) return;
  if (c->GetMouseDblAsSingleClick())
  {
    // Goes the whole press path, gestures included; the following release closes them.
    OnMouseDown(x, y, mod);
    return;
  }
  BeginEvent();
  // The double click opens and closes its own gestures around the handler, whose default resets
  // values to their defaults.
  std::vector<int> params;
  for (int v = 0; v < c->NVals(); ++v)
    if (int p = c->GetParamIdx(v); p != kNoParameter)
    {
      params.push_back(p);
      BeginInformHostOfParamChangeFromUI(p);
    }
  c->OnMouseDblClick(x, y, mod);
  for (int p : params)
    EndInformHostOfParamChangeFromUI(p);
  EndEvent();
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
{
  // The wheel goes to the control under the pointer, never to the resizer, with each wheel event
  // as a gesture of its own.
  IControl* c = GetMouseControl(x, y);
  if (!c) return;
  BeginEvent();
  std::vector<int> params;
  for (int v = 0; v < c->NVals(); ++v)
    if (int p = c->GetParamIdx(v); p != kNoParameter)
    {
      params.push_back(p);
      BeginInformHostOfParamChangeFromUI(p);
    }
  c->OnMouseWheel(x, y, mod, d);
  for (int p : params)
    EndInformHostOfParamChangeFromUI(p);
  EndEvent();
}

void IGraphics::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  BeginEvent();
  IControl* c = nullptr;
  if (mCornerResizer && !mCornerResizer->IsHidden() && mCornerResizer->IsHit(x, y))
    c = mCornerResizer.get();
  else
    c = GetMouseControl(x, y);
  if (c != mHoveredControl)
  {
    IControl* old = mHoveredControl;
    mHoveredControl = c;
    // The old control is only repainted here; since this runs inside an event, a control removed
    // by its OnMouseOut stays alive in the graveyard until the event returns.
    if (old)
    {
      old->OnMouseOut();
      old->SetDirty(false);
    }
    if (c && mHoveredControl == c) c->SetDirty(false);
  }
  // The previous hovered control's handler may have removed everything; look again before using c.
  if (c && mHoveredControl == c) c->OnMouseOver(x, y, mod);
  EndEvent();
}

void IGraphics::OnMouseOut()
{
  BeginEvent();
  IControl* old = mHoveredControl;
  mHoveredControl = nullptr;
  // Repainting clears the old control's hover look.
  if (old)
  {
    old->OnMouseOut();
    old->SetDirty(false);
  }
  EndEvent();
}

void IGraphics::OnResizeGesture(float x, float y)
{
  // Only Scale mode resizes, and a zero-size layout would divide by zero.
  if (mResizerMode != EUIResizerMode::Scale || mWidth <= 0 || mHeight <= 0) return;
  // x and y are units at the current scale; the corner follows the pointer in pixels.
  const double px = double(x) * mDrawScale, py = double(y) * mDrawScale;
  // Example: a 400 by 300 layout at scale 1 with the pointer at 600, 360 gives min(1.5, 1.2) =
  // 1.2, so the aspect ratio is kept and the smaller axis decides; Resize then clamps to the
  // limits.
  const double scale = std::fmin(px / mWidth, py / mHeight);
  if (scale > 0.0) Resize(mWidth, mHeight, float(scale), true);
}

// ---- deferred tasks

void IGraphics::ScheduleDeferred(std::function<void()> task)
{
  // Empty functions are ignored.
  if (task) mDeferred.push_back(std::move(task));
}

void IGraphics::RunDeferredTasks()
{
  // Outside an event, an empty bracket is opened and closed, and that EndEvent runs the tasks.
  if (InEvent()) return; // they run when the event returns
  BeginEvent();
  EndEvent();
}

void IGraphics::EndEvent()
{
  // Nested brackets return here; only the outermost one, whose depth reaches zero, runs tasks and
  // empties the graveyard.
  if (--mEventDepth > 0) return;
  // Tasks run inside a bracket of their own, so that controls they remove outlive them as well.
  ++mEventDepth;
  // Looped until empty, since tasks may schedule more; the swap sends those into the next round
  // instead of growing the vector being walked.
  while (!mDeferred.empty())
  {
    std::vector<std::function<void()>> tasks;
    tasks.swap(mDeferred);
    for (auto& task : tasks)
      task();
  }
  --mEventDepth;
  // Removed controls are destroyed only after every task has returned and the depth is back to
  // zero.
  mGraveyard.clear();
}

// ---- painting

void IGraphics::SetAllControlsDirty()
{
  mAllDirty = true;
}

bool IGraphics::IsDirty(IRECT& region) const
{
  if (mAllDirty)
  {
    // A full repaint covers the whole layout, whatever the controls' own flags.
    region = GetBounds();
    return true;
  }
  IRECT r;
  for (const auto& c : mControls)
    if (c->IsDirty()) r = r.Union(c->GetRECT());
  // Dirty controls count even when hidden, and the union is clipped to the layout.
  if (mCornerResizer && mCornerResizer->IsDirty()) r = r.Union(mCornerResizer->GetRECT());
  r = r.Intersect(GetBounds());
  region = r;
  return !r.Empty();
}

void IGraphics::Draw(const IRECT& region)
{
  // Deferred tasks run first, so what they change is painted in this frame.
  RunDeferredTasks();
  mBackend->BeginFrame(region, mDrawScale);
  for (size_t i = 0; i < mControls.size(); ++i)
  {
    IControl* c = mControls[i].get();
    if (!c->IsHidden() && c->GetRECT().Intersects(region)) c->Draw(*this);
  }
  // The resizer is painted after every control, so it stays on top.
  if (mCornerResizer && !mCornerResizer->IsHidden()) mCornerResizer->Draw(*this);
  mBackend->EndFrame();
  // All flags are cleared, including those of controls outside the region; with the region from
  // IsDirty, that region already covers each dirty control inside the layout.
  for (auto& c : mControls)
    c->SetClean();
  if (mCornerResizer) mCornerResizer->SetClean();
  mAllDirty = false;
}

void IGraphics::SetBackend(DrawBackend* backend)
{
  // Null returns to the Cairo backend.
  mBackend = backend ? backend : mCairo.get();
}

void IGraphics::DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend)
{
  mBackend->DrawSVG(svg, bounds, blend);
}

void IGraphics::DrawRotatedSVG(const ISVG& svg, float cx, float cy, float width, float height, double angle,
                               const IBlend* blend)
{
  mBackend->DrawRotatedSVG(svg, cx, cy, width, height, angle, blend);
}

void IGraphics::DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame, const IBlend* blend)
{
  mBackend->DrawBitmap(bitmap, bounds, frame, blend);
}

void IGraphics::DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend,
                         float thickness)
{
  mBackend->DrawLine(color, x1, y1, x2, y2, blend, thickness);
}

void IGraphics::DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend,
                           float thickness)
{
  mBackend->DrawCircle(color, cx, cy, r, blend, thickness);
}

void IGraphics::DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend, float thickness)
{
  mBackend->DrawRect(color, bounds, blend, thickness);
}

void IGraphics::FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend)
{
  mBackend->FillRect(color, bounds, blend);
}

void IGraphics::FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius,
                              const IBlend* blend)
{
  mBackend->FillRoundRect(color, bounds, cornerRadius, blend);
}

void IGraphics::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                             const IBlend* blend)
{
  mBackend->FillTriangle(color, x1, y1, x2, y2, x3, y3, blend);
}

void IGraphics::DrawText(const IText& text, const std::string& str, const IRECT& bounds, const IBlend* blend)
{
  mBackend->DrawText(text, str, bounds, blend);
}

float IGraphics::MeasureText(const IText& text, std::string_view str) const
{
  // Text is always measured with Cairo, whichever backend draws.
  return mCairo->MeasureText(text, str);
}

std::string IGraphics::FitText(const IText& text, std::string_view str, float width) const
{
  // FitText trims the string by measuring candidates with this editor's text measure.
  return igraphics::FitText(str, width, [&](std::string_view s) { return MeasureText(text, s); });
}

// ---- offscreen host

cairo_surface_t* IGraphics::RenderToImage(float scale)
{
  const float s = scale > 0.f ? scale : mDrawScale;
  // At least one pixel each way: a 400 by 300 layout at 0.5 gives 200 by 150, and a non-positive
  // scale uses the current one.
  const int w = std::max(1, int(std::lround(mWidth * double(s))));
  const int h = std::max(1, int(std::lround(mHeight * double(s))));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);

  // Backend, Cairo context and scale are swapped for the render and put back after, so a window's
  // paint is not affected.
  DrawBackend* backend = mBackend;
  cairo_t* previousCr = mCairo->GetContext();
  const float previousScale = mDrawScale;
  mBackend = mCairo.get();
  mCairo->SetContext(cr);
  mDrawScale = s;
  // Draw also runs deferred tasks and clears every control's dirty flag.
  Draw(GetBounds());
  mDrawScale = previousScale;
  mCairo->SetContext(previousCr);
  mBackend = backend;
  // A window, if any, still needs its own full paint.
  mAllDirty = true;

  cairo_destroy(cr);
  // The caller owns the returned surface and must destroy it, as WritePNG does.
  return surface;
}

bool IGraphics::WritePNG(const std::string& path, float scale)
{
  cairo_surface_t* surface = RenderToImage(scale);
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  // Any failure, including a surface Cairo could not create, shows up in this status.
  if (status != CAIRO_STATUS_SUCCESS)
  {
    GraphicsLog("cannot write PNG \"" + path + "\": " + cairo_status_to_string(status));
    return false;
  }
  return true;
}

// ---- window host

void* IGraphics::OpenWindow(void* parent)
{
  // Opened once; later calls return the existing window's id.
  if (!mWindow)
  {
    auto window = std::make_unique<X11Window>(*this);
    // The parent handle is passed as an X window id; on failure nothing is kept and null is
    // returned.
    if (!window->Open(reinterpret_cast<unsigned long>(parent), mWindowTitle, WindowWidth(), WindowHeight(),
                      mWindowOwner))
      return nullptr;
    mWindow = std::move(window);
    mAllDirty = true;
    // The idle clock restarts, so the first delegate idle comes one timer period after opening.
    mLastIdle = NowSeconds();
  }
  return reinterpret_cast<void*>(mWindow->Id());
}

void IGraphics::CloseWindowImpl()
{
  if (!mWindow) return;
  // Whatever the mouse held is let go: no drag continues into a closed window.
  mCapturedControl = mHoveredControl = mPressedControl = nullptr;
  mCursorHidden = false;
  std::vector<int> params;
  params.swap(mGestureParams);
  for (int p : params)
    EndInformHostOfParamChangeFromUI(p);
  mWindow.reset();
}

void IGraphics::CloseWindow()
{
  CloseWindowImpl();
}

void IGraphics::RequestClose()
{
  if (IEditorDelegate* d = GetDelegate())
    d->CloseWindow(); // deletes this editor: nothing below may touch it
  else
    CloseWindowImpl();
}

unsigned long IGraphics::GetWindowId() const
{
  // 0 and -1 when no window is open.
  return mWindow ? mWindow->Id() : 0;
}

int IGraphics::GetWindowFd() const
{
  return mWindow ? mWindow->Fd() : -1;
}

bool IGraphics::ProcessWindowEvents()
{
  if (!mWindow) return false;
  // When the window's event processing returns false, the editor asks to be closed.
  if (!mWindow->ProcessEvents())
  {
    RequestClose(); // may delete this editor: nothing below touches it
    return false;
  }
  return true;
}

void IGraphics::OnTimer()
{
  const double now = NowSeconds();
  // The delegate's idle work runs at most once per kEditorTimerMs, and only with a delegate.
  if (IEditorDelegate* d = GetDelegate(); d && now - mLastIdle >= kEditorTimerMs / 1000.0)
  {
    mLastIdle = now;
    // Bracketed like an event: whatever the delegate's work removes stays alive until it has returned.
    BeginEvent();
    d->OnEditorTimer();
    EndEvent();
  }
  // Tasks scheduled outside any event run here, before the dirty check, so their effect is painted
  // in this pass.
  RunDeferredTasks();
  IRECT region;
  // Painting happens only with a window, over the dirty region alone.
  if (mWindow && IsDirty(region))
  {
    mWindow->Paint(region);
    mLastPaint = now;
    ++mPaintCount;
  }
}

std::chrono::steady_clock::time_point IGraphics::NextTimerDue() const
{
  using namespace std::chrono;
  // Without a delegate there is no idle deadline.
  double due = GetDelegate() ? mLastIdle + kEditorTimerMs / 1000.0 : HUGE_VAL;
  IRECT region;
  // Pending tasks or a dirty area make the next paint due one frame after the last one: at 60 fps,
  // about 16.7 ms later.
  if (!mDeferred.empty() || (mWindow && IsDirty(region))) due = std::min(due, mLastPaint + 1.0 / mFPS);
  if (due == HUGE_VAL) return steady_clock::time_point::max();
  // A microsecond late rather than a rounding early: woken early, OnTimer would find nothing due yet and the
  // loop would spin until it is.
  return steady_clock::time_point(duration_cast<steady_clock::duration>(duration<double>(due + 1e-6)));
}

void IGraphics::RunWindowLoop(const std::function<bool()>& keepRunning)
{
  // At 60 fps the wait is 16 ms; above 1000 fps it stays at 1 ms.
  const int periodMs = std::max(1, 1000 / mFPS);
  while (mWindow)
  {
    if (!ProcessWindowEvents()) return; // the editor may be gone
    if (keepRunning && !keepRunning()) return;
    OnTimer();
    // Waits for window input or the period, whichever comes first; a window fd of -1 is ignored by
    // poll, which then just times out.
    pollfd fd{GetWindowFd(), POLLIN, 0};
    poll(&fd, 1, periodMs);
  }
}

} // namespace iplug::igraphics
