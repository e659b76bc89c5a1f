// The VST3 editor view embedded in a real X11 parent window with a host run loop. It needs an X display:
// ctest runs it under its own Xvfb (vst3_view_window_test.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "EditorInstall.h"
#include "IGraphics.h"
#include "IPlugVST3.h"
#include "VellacornQuillon.h"
#include "Vst3EditorView.h"

// Last: Xlib's macros would clash with the framework headers.
#include <X11/Xlib.h>

namespace
{
// A host frame that is its own run loop and records what the view registers.
class FakeFrame final : public vst3::IPlugFrame, public vst3::IRunLoop
{
public:
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override
  {
    if (vst3::IidEquals(iid, vst3::IRunLoop::iid))
    {
      *obj = static_cast<vst3::IRunLoop*>(this);
      ++refs;
      return vst3::kResultOk;
    }
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  vst3::uint32 addRef() override { return ++refs; }
  vst3::uint32 release() override { return --refs; }
  vst3::tresult resizeView(vst3::IPlugView*, vst3::ViewRect* r) override
  {
    resizes.push_back(*r);
    return vst3::kResultOk;
  }
  vst3::tresult registerEventHandler(vst3::IEventHandler* h, vst3::FileDescriptor fd) override
  {
    handler = h;
    handlerFd = fd;
    return vst3::kResultOk;
  }
  vst3::tresult unregisterEventHandler(vst3::IEventHandler* h) override
  {
    if (h == handler) handler = nullptr;
    return vst3::kResultOk;
  }
  vst3::tresult registerTimer(vst3::ITimerHandler* h, vst3::TimerInterval ms) override
  {
    timer = h;
    timerMs = ms;
    return vst3::kResultOk;
  }
  vst3::tresult unregisterTimer(vst3::ITimerHandler* h) override
  {
    if (h == timer) timer = nullptr;
    return vst3::kResultOk;
  }

  int refs = 1;
  vst3::IEventHandler* handler = nullptr;
  vst3::FileDescriptor handlerFd = -1;
  vst3::ITimerHandler* timer = nullptr;
  vst3::TimerInterval timerMs = 0;
  std::vector<vst3::ViewRect> resizes;
};

TEST(Vst3ViewWindow, AttachesToTheHostWindowThroughTheRunLoopAndDetachesCleanly)
{
  Display* display = std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
  ASSERT_NE(display, nullptr) << "no X display: run it through vst3_view_window_test.sh";
  const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 900, 600, 0, 0, 0);
  XMapWindow(display, parent);
  XSync(display, False);

  auto plugin = std::make_unique<VellacornQuillon>(iplug::InstanceInfo{});
  VellacornQuillon* plug = plugin.get();
  InstallVst3Editor(*plug);
  auto* wrapper = new iplug::IPlugVST3(std::move(plugin));
  vst3::IPlugView* view = wrapper->createView("editor");
  ASSERT_NE(view, nullptr);

  FakeFrame frame;
  view->setFrame(&frame);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), "X11EmbedWindowID"), vst3::kResultOk);
  EXPECT_NE(plug->editor, nullptr);
  ASSERT_NE(frame.handler, nullptr);
  EXPECT_GE(frame.handlerFd, 0);
  ASSERT_NE(frame.timer, nullptr);
  EXPECT_EQ(frame.timerMs, 16u);
  EXPECT_EQ(frame.refs, 2); // the view holds the run loop while attached
  for (int i = 0; i < 5; ++i)
  {
    frame.handler->onFDIsSet(frame.handlerFd);
    frame.timer->onTimer();
  }
  EXPECT_TRUE(frame.resizes.empty());
  // The corner resizer rescaled the editor: the host is asked once for the new size.
  plug->editor->Resize(1100, 640, 1.f, true);
  frame.timer->onTimer();
  frame.timer->onTimer();
  ASSERT_EQ(frame.resizes.size(), 1u);
  EXPECT_EQ(frame.resizes[0].right, 1100);
  EXPECT_EQ(frame.resizes[0].bottom, 640);

  // A second attach without removal is refused.
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(parent), "X11EmbedWindowID"), vst3::kResultFalse);

  EXPECT_EQ(view->removed(), vst3::kResultOk);
  EXPECT_EQ(frame.handler, nullptr);
  EXPECT_EQ(frame.timer, nullptr);
  EXPECT_EQ(frame.refs, 1);
  EXPECT_EQ(plug->editor, nullptr);
  view->setFrame(nullptr);
  view->release();
  wrapper->release();

  XDestroyWindow(display, parent);
  XCloseDisplay(display);
}
} // namespace
