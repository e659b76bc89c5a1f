// The standalone program's main window: the plug-in's editor as a top-level window, run until it closes.
#pragma once

namespace iplug
{
class IPlugAPPHost;
class SignalWatch;
struct AppStartup;
} // namespace iplug

// The program's main loop: opens the editor window titled `title`, shows the start-up's message boxes over it
// and serves them, its timer and the signals until the window closes or SIGINT, SIGTERM or SIGHUP arrives;
// SIGUSR1 (a second start) raises the window. The preferences window opens beside it once the message boxes
// are answered, with --preferences, on SIGUSR2 (a second start with --preferences), on a right-click on the
// editor's background and on Ctrl+comma. Without a display it says so and waits for the signals alone. It
// sleeps until an event, a signal or a window's next due frame or timer. [ui-thread]
void RunEditorWindow(iplug::IPlugAPPHost& host, iplug::SignalWatch& signals, const iplug::AppStartup& startup,
                     const char* title);
