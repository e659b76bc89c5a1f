// The standalone program's main window: the plug-in's editor as a top-level window, run until it closes.
#pragma once

namespace iplug
{
class IPlugAPPHost;
class SignalWatch;
struct AppStartup;
} // namespace iplug

// The program's main loop: shows the start-up's message boxes, opens the editor window titled `title` and
// serves it, its timer and the signals until the window closes or SIGINT/SIGTERM arrives; SIGUSR1 (a second
// start) raises the window. The preferences window opens beside it after a message box, with --preferences,
// on a right-click on the editor's background and on Ctrl+comma. Without a display it says so and waits for
// the signals alone. It sleeps until an event, a signal or the editor's next due frame or timer. [ui-thread]
void RunEditorWindow(iplug::IPlugAPPHost& host, iplug::SignalWatch& signals, const iplug::AppStartup& startup,
                     const char* title);
