#include "X11Window.h"

#include "CairoBackend.h"
#include "GraphicsLog.h"
#include "IGraphics.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <unistd.h>

namespace iplug::igraphics
{

namespace
{
constexpr unsigned long kDoubleClickMs = 400;
constexpr float kDoubleClickSlop = 4.f;

// The window may be destroyed at any moment from outside (a host destroying its parent window, a tool closing
// it) before we have read the event that says so; the server then refuses requests on it. Those refusals
// concern only our private connection, so around each batch of our requests they are ignored (and flushed
// with XSync before the previous handler returns) instead of ending the process, as Xlib's default does.
int IgnoreXError(Display*, XErrorEvent*)
{
  return 0;
}

class XErrorTrap
{
public:
  explicit XErrorTrap(Display* d) : mDisplay(d), mPrevious(XSetErrorHandler(IgnoreXError)) {}
  ~XErrorTrap()
  {
    XSync(mDisplay, False);
    XSetErrorHandler(mPrevious);
  }

private:
  Display* mDisplay;
  XErrorHandler mPrevious;
};

IMouseMod ModFromState(unsigned int state, unsigned int button)
{
  IMouseMod mod;
  mod.L = button == Button1 || (button == 0 && (state & Button1Mask));
  mod.R = button == Button3 || (button == 0 && (state & Button3Mask));
  mod.S = (state & ShiftMask) != 0;
  mod.C = (state & ControlMask) != 0;
  mod.A = (state & Mod1Mask) != 0;
  return mod;
}
} // namespace

X11Window::X11Window(IGraphics& graphics) : mGraphics(graphics) {}

X11Window::~X11Window()
{
  if (!mDisplay) return;
  {
    XErrorTrap trap(mDisplay);
    DestroySurfaces();
    if (mBlankCursor) XFreeCursor(mDisplay, mBlankCursor);
    if (mWindow) XDestroyWindow(mDisplay, mWindow);
  }
  XCloseDisplay(mDisplay);
}

bool X11Window::Open(unsigned long parent, const std::string& title, int width, int height,
                     unsigned long owner)
{
  mDisplay = XOpenDisplay(nullptr);
  if (!mDisplay)
  {
    GraphicsLog("cannot open the editor window: no X display (DISPLAY is not set or not reachable)");
    return false;
  }
  const int screen = DefaultScreen(mDisplay);
  mEmbedded = parent != 0;
  const Window parentWindow = mEmbedded ? Window(parent) : RootWindow(mDisplay, screen);

  XSetWindowAttributes attrs{};
  attrs.background_pixel = BlackPixel(mDisplay, screen);
  attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                     LeaveWindowMask | StructureNotifyMask;
  // Keys only in a window of our own: selected on an embedded view, they would no longer reach the host's
  // window while the pointer is over the editor, taking the host's shortcuts away.
  if (!mEmbedded) attrs.event_mask |= KeyPressMask;
  mWindow =
      XCreateWindow(mDisplay, parentWindow, 0, 0, unsigned(std::max(1, width)), unsigned(std::max(1, height)),
                    0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attrs);
  if (!mWindow)
  {
    GraphicsLog("cannot open the editor window: XCreateWindow failed");
    return false;
  }
  if (!mEmbedded)
  {
    XStoreName(mDisplay, mWindow, title.c_str());
    mDeleteAtom = XInternAtom(mDisplay, "WM_DELETE_WINDOW", False);
    Atom protocols[] = {Atom(mDeleteAtom)};
    XSetWMProtocols(mDisplay, mWindow, protocols, 1);
    // The editor has a size of its own: the window manager should not stretch it.
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints(mDisplay, mWindow, &hints);
    SetIdentity();
    // Set before the window is mapped: a window manager reads it when it first places the window.
    if (owner) XSetTransientForHint(mDisplay, mWindow, Window(owner));
  }

  // An invisible cursor for drags that hide the pointer.
  char empty[8] = {};
  Pixmap blank = XCreateBitmapFromData(mDisplay, mWindow, empty, 8, 8);
  XColor black{};
  mBlankCursor = XCreatePixmapCursor(mDisplay, blank, blank, &black, &black, 0, 0);
  XFreePixmap(mDisplay, blank);

  CreateSurfaces(width, height);
  XMapWindow(mDisplay, mWindow);
  XFlush(mDisplay);
  return true;
}

void X11Window::SetIdentity()
{
  // Desktops tie a window to its desktop entry by WM_CLASS (the entry's StartupWMClass) and to its process by
  // _NET_WM_PID, which counts only together with WM_CLIENT_MACHINE. Both class parts are the program's name,
  // as the desktop entry names it.
  XClassHint classHint{};
  classHint.res_name = program_invocation_short_name;
  classHint.res_class = program_invocation_short_name;
  XSetClassHint(mDisplay, mWindow, &classHint);
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof(host) - 1) == 0)
  {
    char* names[] = {host};
    XTextProperty machine{};
    if (XStringListToTextProperty(names, 1, &machine))
    {
      XSetWMClientMachine(mDisplay, mWindow, &machine);
      XFree(machine.value);
    }
  }
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(mDisplay, mWindow, XInternAtom(mDisplay, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
}

int X11Window::Fd() const
{
  return mDisplay ? ConnectionNumber(mDisplay) : -1;
}

void X11Window::CreateSurfaces(int width, int height)
{
  DestroySurfaces();
  mWidth = std::max(1, width);
  mHeight = std::max(1, height);
  const int screen = DefaultScreen(mDisplay);
  mWindowSurface =
      cairo_xlib_surface_create(mDisplay, mWindow, DefaultVisual(mDisplay, screen), mWidth, mHeight);
  mBackBuffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, mWidth, mHeight);
}

void X11Window::DestroySurfaces()
{
  if (mWindowSurface) cairo_surface_destroy(mWindowSurface);
  if (mBackBuffer) cairo_surface_destroy(mBackBuffer);
  mWindowSurface = mBackBuffer = nullptr;
}

void X11Window::Resize(int width, int height)
{
  if (!mDisplay || !mWindow) return;
  XErrorTrap trap(mDisplay);
  if (!mEmbedded)
  {
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints(mDisplay, mWindow, &hints);
  }
  XResizeWindow(mDisplay, mWindow, unsigned(std::max(1, width)), unsigned(std::max(1, height)));
  CreateSurfaces(width, height);
  mGraphics.SetAllControlsDirty();
  XFlush(mDisplay);
}

void X11Window::ShowCursor(bool show)
{
  if (!mDisplay || !mWindow) return;
  XErrorTrap trap(mDisplay);
  if (show)
    XUndefineCursor(mDisplay, mWindow);
  else
    XDefineCursor(mDisplay, mWindow, mBlankCursor);
  XFlush(mDisplay);
}

void X11Window::Paint(const IRECT& region)
{
  if (!mBackBuffer) return;
  CairoBackend* cairo = mGraphics.mCairo.get();
  DrawBackend* previous = mGraphics.mBackend;
  cairo_t* cr = cairo_create(mBackBuffer);
  mGraphics.mBackend = cairo;
  cairo->SetContext(cr);
  mGraphics.Draw(region);
  cairo->SetContext(nullptr);
  mGraphics.mBackend = previous;
  cairo_destroy(cr);
  Present(region);
}

void X11Window::Present(const IRECT& region)
{
  if (!mWindowSurface) return;
  XErrorTrap trap(mDisplay);
  const double s = mGraphics.GetDrawScale();
  cairo_t* cr = cairo_create(mWindowSurface);
  cairo_rectangle(cr, std::floor(region.L * s), std::floor(region.T * s), std::ceil(region.W() * s) + 2,
                  std::ceil(region.H() * s) + 2);
  cairo_clip(cr);
  // Transparent pixels of the editor show black, as the window's own background does.
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_set_source_surface(cr, mBackBuffer, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(mWindowSurface);
  XFlush(mDisplay);
}

bool X11Window::ProcessEvents()
{
  if (!mDisplay) return false;
  bool keepOpen = true;
  while (XPending(mDisplay) > 0)
  {
    XEvent e;
    XNextEvent(mDisplay, &e);
    const float s = mGraphics.GetDrawScale();
    switch (e.type)
    {
    case Expose:
      if (e.xexpose.count == 0) mGraphics.SetAllControlsDirty();
      break;
    case ConfigureNotify:
      break;
    case ButtonPress:
    {
      const float x = float(e.xbutton.x), y = float(e.xbutton.y);
      if (e.xbutton.button == Button4 || e.xbutton.button == Button5)
      {
        mGraphics.OnMouseWheel(x / s, y / s, ModFromState(e.xbutton.state, 0),
                               e.xbutton.button == Button4 ? 1.f : -1.f);
        break;
      }
      if (e.xbutton.button != Button1 && e.xbutton.button != Button3) break;
      const IMouseMod mod = ModFromState(e.xbutton.state, e.xbutton.button);
      const bool dbl =
          int(e.xbutton.button) == mLastPressButton && e.xbutton.time - mLastPressTime < kDoubleClickMs &&
          std::fabs(x - mLastPressX) <= kDoubleClickSlop && std::fabs(y - mLastPressY) <= kDoubleClickSlop;
      mLastPressTime = e.xbutton.time;
      mLastPressButton = int(e.xbutton.button);
      mLastPressX = x;
      mLastPressY = y;
      mLastX = x;
      mLastY = y;
      mButtonDown = true;
      if (dbl)
      {
        mLastPressButton = 0; // a third click starts a new pair
        mGraphics.OnMouseDblClick(x / s, y / s, mod);
      }
      else
        mGraphics.OnMouseDown(x / s, y / s, mod);
      break;
    }
    case ButtonRelease:
      if (e.xbutton.button == Button1 || e.xbutton.button == Button3)
      {
        mButtonDown = false;
        mGraphics.OnMouseUp(float(e.xbutton.x) / s, float(e.xbutton.y) / s,
                            ModFromState(e.xbutton.state, e.xbutton.button));
      }
      break;
    case MotionNotify:
    {
      const float x = float(e.xmotion.x), y = float(e.xmotion.y);
      const IMouseMod mod = ModFromState(e.xmotion.state, 0);
      if (mButtonDown && (e.xmotion.state & (Button1Mask | Button3Mask)))
        mGraphics.OnMouseDrag(x / s, y / s, (x - mLastX) / s, (y - mLastY) / s, mod);
      else
        mGraphics.OnMouseOver(x / s, y / s, mod);
      mLastX = x;
      mLastY = y;
      break;
    }
    case LeaveNotify:
      if (!mButtonDown) mGraphics.OnMouseOut();
      break;
    case KeyPress:
    {
      char text[16] = {};
      KeySym keysym = 0;
      const int n = XLookupString(&e.xkey, text, sizeof(text) - 1, &keysym, nullptr);
      IKeyPress key;
      key.keysym = keysym;
      key.utf8.assign(text, size_t(std::max(0, n)));
      key.S = (e.xkey.state & ShiftMask) != 0;
      key.C = (e.xkey.state & ControlMask) != 0;
      key.A = (e.xkey.state & Mod1Mask) != 0;
      mGraphics.OnKeyDown(key);
      break;
    }
    case ClientMessage:
      if (mDeleteAtom && Atom(e.xclient.data.l[0]) == Atom(mDeleteAtom)) keepOpen = false;
      break;
    case DestroyNotify:
      // The host destroyed its window, and ours with it: nothing is left to destroy.
      if (e.xdestroywindow.window == mWindow)
      {
        XErrorTrap trap(mDisplay);
        DestroySurfaces();
        mWindow = 0;
        keepOpen = false;
      }
      break;
    default:
      break;
    }
    if (!keepOpen) break;
  }
  return keepOpen;
}

} // namespace iplug::igraphics
