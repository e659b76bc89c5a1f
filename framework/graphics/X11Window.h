// Internal: the X11 window that hosts an editor, top-level or embedded as a child of a host's window.
// Translates X events into the editor's mouse events and paints dirty regions through Cairo.
#pragma once

#include "IGraphicsStructs.h"

#include <string>

typedef struct _XDisplay Display;
typedef struct _cairo_surface cairo_surface_t;

namespace iplug::igraphics
{

class IGraphics;

class X11Window
{
public:
  explicit X11Window(IGraphics& graphics);
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;
  ~X11Window();

  // [ui-thread] Creates and maps the window; false (with a log line) when no display can be opened. A
  // top-level window with an `owner` (a window id, 0 for none) is marked transient for it.
  bool Open(unsigned long parent, const std::string& title, int width, int height, unsigned long owner = 0);
  unsigned long Id() const { return mWindow; }
  int Fd() const;
  // [ui-thread] Handles all pending events; false once the window was asked to close.
  bool ProcessEvents();
  // [ui-thread] Repaints the region (units) and shows it.
  void Paint(const IRECT& region);
  void Resize(int width, int height);
  void ShowCursor(bool show);

private:
  // WM_CLASS, WM_CLIENT_MACHINE and _NET_WM_PID of a top-level window.
  void SetIdentity();
  void CreateSurfaces(int width, int height);
  void DestroySurfaces();
  void Present(const IRECT& region);

  IGraphics& mGraphics;
  Display* mDisplay = nullptr;
  unsigned long mWindow = 0;
  unsigned long mBlankCursor = 0;
  unsigned long mDeleteAtom = 0;
  cairo_surface_t* mWindowSurface = nullptr;
  cairo_surface_t* mBackBuffer = nullptr;
  int mWidth = 0, mHeight = 0;
  bool mEmbedded = false;
  // Pointer state for drags and double clicks, in pixels.
  float mLastX = 0.f, mLastY = 0.f;
  unsigned long mLastPressTime = 0;
  int mLastPressButton = 0;
  float mLastPressX = -100.f, mLastPressY = -100.f;
  bool mButtonDown = false;
};

} // namespace iplug::igraphics
