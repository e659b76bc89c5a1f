// The VST3 editor view: the plug-in's editor embedded in the host's X11 window and driven by the host's run
// loop (its display connection as a file-descriptor event, its timer as a host timer).
#pragma once

#include <atomic>
#include <functional>

#include "Vst3Controller.h"

namespace iplug
{
class IEditorDelegate;
}

namespace vst3
{

class Vst3EditorView final : public IPlugView, public IEventHandler, public ITimerHandler
{
public:
  // `owner` (the controller) is kept alive while the view exists, so the delegate it owns outlives the view.
  // `onTimer`, when given, runs first on every tick of the host's timer. Starts with one reference.
  // [ui-thread]
  Vst3EditorView(iplug::IEditorDelegate& delegate, FUnknown* owner, std::function<void()> onTimer = {});

  // FUnknown
  tresult queryInterface(const TUID iid, void** obj) override;
  uint32 addRef() override;
  uint32 release() override;

  // IPlugView [ui-thread]
  tresult isPlatformTypeSupported(FIDString type) override;
  tresult attached(void* parent, FIDString type) override;
  tresult removed() override;
  tresult onWheel(float) override { return kResultFalse; }
  tresult onKeyDown(char16, int16, int16) override { return kResultFalse; }
  tresult onKeyUp(char16, int16, int16) override { return kResultFalse; }
  tresult getSize(ViewRect* size) override;
  tresult onSize(ViewRect* newSize) override;
  tresult onFocus(TBool) override { return kResultOk; }
  tresult setFrame(IPlugFrame* frame) override;
  tresult canResize() override { return kResultFalse; }
  tresult checkSizeConstraint(ViewRect* rect) override;

  // IEventHandler, ITimerHandler: the host's run loop [ui-thread]. The timer also asks the frame to follow
  // when the user rescaled the editor with its corner resizer.
  void onFDIsSet(FileDescriptor fd) override;
  void onTimer() override;

  static constexpr int kTimerMs = 16;

private:
  ~Vst3EditorView();
  void Unregister();

  iplug::IEditorDelegate& mDelegate;
  FUnknown* mOwner;
  std::function<void()> mOnTimer;
  IPlugFrame* mFrame = nullptr; // the host's, not counted, as hosts expect
  IRunLoop* mRunLoop = nullptr; // counted while attached
  bool mAttached = false;
  ViewRect mReported{}; // the size the host last knew of, so a rescaled editor asks for its new size once
  std::atomic<uint32> mRefs{1};
};

} // namespace vst3
