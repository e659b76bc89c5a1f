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
    if (sig == SIGUSR1 || sig == SIGUSR2)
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

} // namespace

void RunEditorWindow(iplug::IPlugAPPHost& host, iplug::SignalWatch& signals, const iplug::AppStartup& startup,
                     const char* title)
{
  auto* app = dynamic_cast<iplug::IPlugAPP*>(host.Plugin());
  if (!app) return WaitForSignalsOnly(signals, title);
  iplug::IPlugProcessor& plug = app->Plug();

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
  bool showPreferences = false;
  graphics->SetBackgroundPressFunc([&](float, float, const iplug::igraphics::IMouseMod& mod)
                                   { showPreferences = showPreferences || mod.R; });
  graphics->SetKeyHandlerFunc(
      [&](const iplug::igraphics::IKeyPress& key)
      {
        if (!key.C || key.keysym != XK_comma) return false;
        showPreferences = true;
        return true;
      });

  // The start-up's message boxes come one after the other over the editor; the preferences they point at
  // open once the last is answered (or at once with --preferences).
  size_t nextMessage = 0;
  bool preferencesDue = startup.showPreferences || !startup.messages.empty();
  std::unique_ptr<iplug::MessageBoxWindow> box;
  std::unique_ptr<iplug::AppPreferences> preferences;
  std::unique_ptr<iplug::PreferencesWindow> preferencesWindow;
  const std::string preferencesTitle = std::string(title) + " Preferences";
  std::vector<pollfd> fds;
  bool editorReadable = true, boxReadable = true, preferencesReadable = true;
  // The window goes before the model it shows.
  auto closePreferences = [&]
  {
    preferencesWindow.reset();
    preferences.reset();
  };
  auto closeSideWindows = [&]
  {
    box.reset();
    closePreferences();
  };
  for (;;)
  {
    // Once the user closed the main window the editor is gone: the program ends.
    if (!ServeWindow(*graphics, editorReadable)) break;
    if (box && !(ServeWindow(box->Graphics(), boxReadable) && box->IsOpen())) box.reset();
    if (preferencesWindow &&
        !(ServeWindow(preferencesWindow->Graphics(), preferencesReadable) && preferencesWindow->IsOpen()))
      closePreferences();
    if (preferencesWindow && !preferencesWindow->FinishChoice()) preferencesWindow->FollowHost();
    if (!box && nextMessage < startup.messages.size())
    {
      const iplug::AppMessage& message = startup.messages[nextMessage++];
      box = std::make_unique<iplug::MessageBoxWindow>(message.title, message.text, WindowLook(plug), 1.f);
      if (!box->Open(graphics->GetWindowId())) box.reset();
      boxReadable = true;
      continue; // serve the new window before sleeping
    }
    if (!box && preferencesDue)
    {
      preferencesDue = false;
      showPreferences = true;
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
        if (!preferencesWindow->Open(preferencesTitle, graphics->GetWindowId())) closePreferences();
      }
      preferencesReadable = true;
      continue;
    }

    fds.assign({{signals.Fd(), POLLIN, 0}, {graphics->GetWindowFd(), POLLIN, 0}});
    Clock::time_point deadline = graphics->NextTimerDue();
    for (IGraphics* side :
         {box ? &box->Graphics() : nullptr, preferencesWindow ? &preferencesWindow->Graphics() : nullptr})
    {
      fds.push_back({side ? side->GetWindowFd() : -1, POLLIN, 0}); // a negative descriptor is left out
      if (side) deadline = std::min(deadline, side->NextTimerDue());
    }
    if (preferencesWindow)
      deadline = std::min(deadline, Clock::now() + (preferencesWindow->ChoiceRunning()
                                                        ? iplug::PreferencesWindow::kChoicePoll
                                                        : iplug::PreferencesWindow::kFollowPoll));
    WaitUntil(fds, deadline);
    editorReadable = fds[1].revents != 0;
    boxReadable = fds[2].revents != 0;
    preferencesReadable = fds[3].revents != 0;
    if (fds[0].revents & POLLIN)
    {
      const int sig = signals.Wait(0);
      if (sig == SIGINT || sig == SIGTERM)
      {
        closeSideWindows();
        plug.CloseWindow();
        return;
      }
      if (sig == SIGUSR1) RaiseWindow(graphics->GetWindowId());
      if (sig == SIGUSR2) showPreferences = true;
    }
  }
  closeSideWindows();
}
