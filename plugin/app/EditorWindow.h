// The standalone program's main window: the plug-in's editor as a top-level window, run until it closes.
#pragma once

namespace iplug
{
class IPlugAPPHost;
class SignalWatch;
} // namespace iplug

// The program's main loop: opens the editor window titled `title` and serves it, its timer and the signals
// until the window closes or SIGINT/SIGTERM arrives; SIGUSR1 (a second start) raises the window. Without a
// display it says so and waits for the signals alone. [ui-thread]
void RunEditorWindow(iplug::IPlugAPPHost& host, iplug::SignalWatch& signals, const char* title);
