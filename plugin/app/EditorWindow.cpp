// The standalone program's main window loop.
#include "EditorWindow.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <iostream>
#include <memory>
#include <vector>

#include "AppMain.h"
#include "ColorSchemes.h"
#include "EditorLayout.h"
#include "IGraphics.h"
#include "IPlugAPP.h"
#include "IPlugAPPHost.h"
#include "PreferencesWindow.h"
#include "SignalWatch.h"
#include "VellacornQuillon.h"

// Last: Xlib defines macros (Bool, Status) that the framework headers would trip over.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace
{
using Clock = std::chrono::steady_clock;
using iplug::igraphics::IGraphics;

constexpr const char* kProductName = "VellacornQuillon";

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

// Sleeps until one of `fds` is readable or `deadline` has come, whichever is first. The timeout goes to the
// kernel in nanoseconds: rounded to milliseconds it would either wake early and spin through the rest of the
// frame, or oversleep it.
void WaitUntil(std::vector<pollfd>& fds, Clock::time_point deadline)
{
  for (pollfd& fd : fds)
    fd.revents = 0;
  if (deadline == Clock::time_point::max())
  {
    ::ppoll(fds.data(), fds.size(), nullptr, nullptr);
    return;
  }
  const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
}

// Events when the connection has some, then the timer when it is due; false once the window has been closed.
bool ServeWindow(IGraphics& g, bool readable)
{
  if (readable && !g.ProcessWindowEvents()) return false;
  if (Clock::now() < g.NextTimerDue()) return true;
  const unsigned long paints = g.PaintCount();
  g.OnTimer();
  // Painting talks to the server, which may have read new events into the queue: handle them before the
  // loop sleeps on the connection, where they would wait unseen.
  return g.PaintCount() == paints || g.ProcessWindowEvents();
}

// The look of the program's own windows: the editor's boxes, captions and arrows over its current colour
// scheme's background.
iplug::AppWindowLook WindowLook(iplug::IPlugProcessor& plug)
{
  iplug::AppWindowLook look;
  const auto* quillon = dynamic_cast<VellacornQuillon*>(&plug);
  look.backgroundSvg = ColorSchemeBackground(quillon ? quillon->colorSchemeIndex : 0);
  look.leftArrowSvg = "buttonLeftLight.svg";
  look.rightArrowSvg = "buttonRightLight.svg";
  look.background = {255, 240, 240, 240};
  look.box = {255, 0, 0, 0};
  look.text = {255, 240, 240, 240};
  return look;
}

// Shows one message box until it is answered; SIGINT or SIGTERM end it early. False when the program should
// end.
bool ShowMessageBox(const iplug::AppMessage& message, const iplug::AppWindowLook& look,
                    iplug::SignalWatch& signals)
{
  iplug::MessageBoxWindow box(message.title, message.text, look, 1.f);
  if (!box.Open()) return true; // no display: the text is on standard error already
  IGraphics& g = box.Graphics();
  std::vector<pollfd> fds = {{g.GetWindowFd(), POLLIN, 0}, {signals.Fd(), POLLIN, 0}};
  bool readable = true;
  while (ServeWindow(g, readable) && box.IsOpen())
  {
    WaitUntil(fds, g.NextTimerDue());
    readable = fds[0].revents != 0;
    if (fds[1].revents & POLLIN)
    {
      const int sig = signals.Wait(0);
      if (sig == SIGINT || sig == SIGTERM) return false;
      if (sig == SIGUSR1) RaiseWindow(g.GetWindowId());
    }
  }
  return true;
}
} // namespace

void RunEditorWindow(iplug::IPlugAPPHost& host, iplug::SignalWatch& signals, const iplug::AppStartup& startup,
                     const char* title)
{
  auto* app = dynamic_cast<iplug::IPlugAPP*>(host.Plugin());
  if (!app) return WaitForSignalsOnly(signals, title);
  iplug::IPlugProcessor& plug = app->Plug();

  // A message box of the start-up comes before any other window, as it would on the desktop it was made for;
  // the preferences it points at open right after it.
  bool showPreferences = startup.showPreferences;
  for (const iplug::AppMessage& message : startup.messages)
  {
    if (!ShowMessageBox(message, WindowLook(plug), signals)) return;
    showPreferences = true;
  }

  auto* graphics = dynamic_cast<IGraphics*>(plug.CreateUI());
  if (graphics) graphics->SetWindowTitle(title);
  if (!graphics || !graphics->OpenWindow(nullptr))
  {
    std::cerr << title << ": no window could be opened (is DISPLAY set?); running without one" << std::endl;
    plug.CloseWindow();
    return WaitForSignalsOnly(signals, title);
  }
  // The editor's layout has no room for a menu: the preferences open from a right-click on its background
  // (where no control is) or from Ctrl+comma, the shortcut many Linux programs give them.
  graphics->SetBackgroundPressFunc([&](float, float, const iplug::igraphics::IMouseMod& mod)
                                   { showPreferences = showPreferences || mod.R; });
  graphics->SetKeyHandlerFunc(
      [&](const iplug::igraphics::IKeyPress& key)
      {
        if (!key.C || key.keysym != XK_comma) return false;
        showPreferences = true;
        return true;
      });

  std::unique_ptr<iplug::AppPreferences> preferences;
  std::unique_ptr<iplug::PreferencesWindow> preferencesWindow;
  const std::string preferencesTitle = std::string(title) + " Preferences";
  std::vector<pollfd> fds;
  bool editorReadable = true, preferencesReadable = true;
  for (;;)
  {
    // Once the user closed the main window the editor is gone: the program ends.
    if (!ServeWindow(*graphics, editorReadable)) break;
    if (preferencesWindow &&
        !(ServeWindow(preferencesWindow->Graphics(), preferencesReadable) && preferencesWindow->IsOpen()))
    {
      preferencesWindow.reset();
      preferences.reset();
    }
    if (showPreferences)
    {
      showPreferences = false;
      if (preferencesWindow)
        RaiseWindow(preferencesWindow->Graphics().GetWindowId());
      else
      {
        // At the scale the user gave the editor, so that the two windows read alike on a high-density screen.
        const float scale = graphics->GetDrawScale() / kEditorDrawScale;
        preferences = std::make_unique<iplug::AppPreferences>(host, kProductName);
        preferencesWindow = std::make_unique<iplug::PreferencesWindow>(*preferences, WindowLook(plug), scale);
        if (!preferencesWindow->Open(preferencesTitle))
        {
          preferencesWindow.reset();
          preferences.reset();
        }
      }
      editorReadable = preferencesReadable = true;
      continue; // serve the new window before sleeping
    }

    fds.assign({{signals.Fd(), POLLIN, 0}, {graphics->GetWindowFd(), POLLIN, 0}});
    Clock::time_point deadline = graphics->NextTimerDue();
    if (preferencesWindow)
    {
      fds.push_back({preferencesWindow->Graphics().GetWindowFd(), POLLIN, 0});
      deadline = std::min(deadline, preferencesWindow->Graphics().NextTimerDue());
    }
    WaitUntil(fds, deadline);
    editorReadable = fds[1].revents != 0;
    preferencesReadable = fds.size() > 2 && fds[2].revents != 0;
    if (fds[0].revents & POLLIN)
    {
      const int sig = signals.Wait(0);
      if (sig == SIGINT || sig == SIGTERM)
      {
        preferencesWindow.reset();
        preferences.reset();
        plug.CloseWindow();
        return;
      }
      if (sig == SIGUSR1) RaiseWindow(graphics->GetWindowId());
    }
  }
  preferencesWindow.reset();
  preferences.reset();
}
