// The standalone program's main window loop.
#include "EditorWindow.h"

#include <poll.h>

#include <chrono>
#include <csignal>
#include <iostream>

#include "IGraphics.h"
#include "IPlugAPP.h"
#include "IPlugAPPHost.h"
#include "SignalWatch.h"

// Last: Xlib defines macros (Bool, Status) that the framework headers would trip over.
#include <X11/Xlib.h>

namespace
{
// The toolkit keeps its display connection to itself; a short-lived one is enough to ask the window manager
// to bring our window to the front.
void RaiseWindow(unsigned long windowId)
{
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  XMapRaised(display, windowId);
  XFlush(display);
  XCloseDisplay(display);
}

void WaitForSignalsOnly(iplug::SignalWatch& signals, const char* title)
{
  for (;;)
  {
    const int sig = signals.Wait(-1);
    if (sig == SIGINT || sig == SIGTERM) return;
    if (sig == SIGUSR1)
      std::cerr << title << ": another start asked for the window; this run has none" << std::endl;
  }
}
} // namespace

void RunEditorWindow(iplug::IPlugAPPHost& host, iplug::SignalWatch& signals, const char* title)
{
  auto* app = dynamic_cast<iplug::IPlugAPP*>(host.Plugin());
  if (!app) return WaitForSignalsOnly(signals, title);
  iplug::IPlugProcessor& plug = app->Plug();

  auto* graphics = dynamic_cast<iplug::igraphics::IGraphics*>(plug.CreateUI());
  if (graphics) graphics->SetWindowTitle(title);
  if (!graphics || !graphics->OpenWindow(nullptr))
  {
    std::cerr << title << ": no window could be opened (is DISPLAY set?); running without one" << std::endl;
    plug.CloseWindow();
    return WaitForSignalsOnly(signals, title);
  }

  using Clock = std::chrono::steady_clock;
  const auto frame = std::chrono::milliseconds(1000 / 60);
  auto nextTick = Clock::now();
  for (;;)
  {
    const int timeoutMs =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now()).count());
    pollfd fds[2] = {{graphics->GetWindowFd(), POLLIN, 0}, {signals.Fd(), POLLIN, 0}};
    ::poll(fds, 2, timeoutMs > 0 ? timeoutMs : 0);

    if (fds[1].revents & POLLIN)
    {
      const int sig = signals.Wait(0);
      if (sig == SIGINT || sig == SIGTERM) break;
      if (sig == SIGUSR1) RaiseWindow(graphics->GetWindowId());
    }
    // Once the user closed the window the editor is gone: the program ends.
    if (!graphics->ProcessWindowEvents()) return;
    if (Clock::now() >= nextTick)
    {
      graphics->OnTimer();
      nextTick += frame;
      if (nextTick < Clock::now()) nextTick = Clock::now() + frame;
    }
  }
  plug.CloseWindow();
}
