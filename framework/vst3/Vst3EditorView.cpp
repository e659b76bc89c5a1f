// The VST3 editor view over the framework's editor window.
#include "Vst3EditorView.h"

#include <cstring>
#include <utility>

#include "IEditor.h"
#include "IEditorDelegate.h"

namespace vst3
{

// The view starts with one reference in mRefs and holds a reference on the owner for its whole
// life, so the delegate stays reachable until the destructor finishes.
Vst3EditorView::Vst3EditorView(iplug::IEditorDelegate& delegate, FUnknown* owner,
                               std::function<void()> onTimer)
    : mDelegate(delegate), mOwner(owner), mOnTimer(std::move(onTimer))
{
  if (mOwner) mOwner->addRef();
}

// Teardown runs in reverse order: window and run-loop registrations go first, while the delegate
// is still reachable, and the owner reference is dropped last.
Vst3EditorView::~Vst3EditorView()
{
  // A host that drops the view without removed() still gets its window and run loop back.
  if (mAttached) removed();
  if (mOwner) mOwner->release();
}

// FUnknown and IPlugView both resolve to the IPlugView base, so every identity query yields the
// same pointer. A hit adds a reference the caller must release; a miss stores null.
tresult Vst3EditorView::queryInterface(const TUID iid, void** obj)
{
  if (obj == nullptr) return kInvalidArgument;
  void* found = nullptr;
  if (IidEquals(iid, FUnknown::iid) || IidEquals(iid, IPlugView::iid))
    found = static_cast<IPlugView*>(this);
  else if (IidEquals(iid, IEventHandler::iid))
    found = static_cast<IEventHandler*>(this);
  else if (IidEquals(iid, ITimerHandler::iid))
    found = static_cast<ITimerHandler*>(this);
  *obj = found;
  if (found == nullptr) return kNoInterface;
  addRef();
  return kResultOk;
}

uint32 Vst3EditorView::addRef()
{
  return ++mRefs;
}

// Deletes the view when the count reaches zero; the destructor is private, so this is the only way
// the view ends.
uint32 Vst3EditorView::release()
{
  const uint32 left = --mRefs;
  if (left == 0) delete this;
  return left;
}

tresult Vst3EditorView::isPlatformTypeSupported(FIDString type)
{
  return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

// Refuses a second attach, a null parent, or any platform type other than the X11 window id. The
// run loop is taken from the frame, so setFrame must come first; with no frame the editor opens
// but gets no timer or window events.
tresult Vst3EditorView::attached(void* parent, FIDString type)
{
  if (mAttached || parent == nullptr || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
  // A failed open may leave part of a window behind, so it is closed before reporting failure.
  if (mDelegate.OpenWindow(parent) == nullptr)
  {
    mDelegate.CloseWindow();
    return kResultFalse;
  }
  mAttached = true;
  // Records the size the host now knows; onTimer compares against this baseline.
  getSize(&mReported);

  iplug::IEditor* editor = mDelegate.GetUI();
  void* runLoop = nullptr;
  if (mFrame && mFrame->queryInterface(IRunLoop::iid.bytes, &runLoop) == kResultOk && runLoop)
  {
    mRunLoop = static_cast<IRunLoop*>(runLoop);
    // Only a non-negative descriptor is watched; the timer is registered either way.
    if (editor && editor->GetWindowFd() >= 0)
      mRunLoop->registerEventHandler(static_cast<IEventHandler*>(this), editor->GetWindowFd());
    // 16 ms gives about 62 ticks a second.
    mRunLoop->registerTimer(static_cast<ITimerHandler*>(this), kTimerMs);
  }
  return kResultOk;
}

// The timer and handler are unregistered before releasing the run-loop reference that
// queryInterface took. A second call does nothing because the pointer is cleared.
void Vst3EditorView::Unregister()
{
  if (!mRunLoop) return;
  mRunLoop->unregisterTimer(static_cast<ITimerHandler*>(this));
  mRunLoop->unregisterEventHandler(static_cast<IEventHandler*>(this));
  mRunLoop->release();
  mRunLoop = nullptr;
}

tresult Vst3EditorView::removed()
{
  if (!mAttached) return kResultFalse;
  // Unregistering first means no event or timer callback reaches the editor after its window
  // closes.
  Unregister();
  mDelegate.CloseWindow();
  mAttached = false;
  return kResultOk;
}

tresult Vst3EditorView::getSize(ViewRect* size)
{
  if (size == nullptr) return kInvalidArgument;
  // Hosts ask before attaching: the editor is made then, so its own size answers.
  iplug::IEditor* editor = mDelegate.GetUI() ? mDelegate.GetUI() : mDelegate.CreateUI();
  if (editor == nullptr) return kResultFalse;
  *size = ViewRect{0, 0, editor->WindowWidth(), editor->WindowHeight()};
  mReported = *size;
  return kResultOk;
}

// Accepts any size without resizing; canResize answers false and the editor keeps its own size.
tresult Vst3EditorView::onSize(ViewRect* newSize)
{
  return newSize ? kResultOk : kInvalidArgument;
}

tresult Vst3EditorView::setFrame(IPlugFrame* frame)
{
  mFrame = frame;
  return kResultOk;
}

tresult Vst3EditorView::checkSizeConstraint(ViewRect* rect)
{
  // The size is the editor's own; the corner resizer changes it from inside.
  return getSize(rect);
}

void Vst3EditorView::onFDIsSet(FileDescriptor)
{
  if (iplug::IEditor* editor = mDelegate.GetUI()) editor->ProcessWindowEvents();
}

void Vst3EditorView::onTimer()
{
  if (mOnTimer) mOnTimer();
  iplug::IEditor* editor = mDelegate.GetUI();
  if (!editor) return;
  editor->OnTimer();
  ViewRect now{0, 0, editor->WindowWidth(), editor->WindowHeight()};
  // Left and top are always 0, so comparing right and bottom catches any size change. For example,
  // an editor rescaled from 800x600 to 1000x750 sends one resizeView and matches mReported on
  // later ticks.
  if (mFrame && mAttached && (now.right != mReported.right || now.bottom != mReported.bottom))
  {
    mReported = now;
    mFrame->resizeView(this, &now);
  }
}

} // namespace vst3
