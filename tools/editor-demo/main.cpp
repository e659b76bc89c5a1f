// vq-editor-demo: lays out a few of the instrument's knobs and sliders, bound to a plug-in object's
// parameters, and either writes the editor to a PNG or opens it in a window that reports parameter changes.
//
//   vq-editor-demo --png out.png [--scale 0.8]
//   vq-editor-demo --window [--embed] [--scale 0.8] [--seconds 30]
//
// In window mode the window's pixel size is printed as "window <w> <h>" once it is open, each bound
// parameter's value as "initial <index> <normalised value>" and its default as "default <index> <value>",
// each change as "param <index> <value>", and
// "editor closed" once the window has gone and released its editor (the program then exits with status 0).
// With --embed the program plays a host: it opens a window titled "VQ editor host" and shows the editor in it
// as a child window.
#include "IControls.h"
#include "IGraphics.h"
#include "IPlugCreate.h"
#include "VellacornKnob.h"
#include "VellacornPanel.h"
#include "VellacornQuillon.h"
#include "VellacornSlider.h"
#include "engine.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace iplug::igraphics;

namespace
{

constexpr int kWidth = 1100, kHeight = 640;

enum class Kind
{
  Slider,
  SmallKnob,
  Knob
};

// The demo's controls: one row per control, with its caption below it.
struct DemoControl
{
  Kind kind;
  IRECT bounds;
  int param;
  const char* caption;
};

const DemoControl kControls[] = {
    {Kind::Slider, {60, 200, 100, 320}, kParamMetalAmpVolume, "vol"},
    {Kind::Slider, {110, 200, 150, 320}, kParamMetalAmpDecay, "decay"},
    {Kind::SmallKnob, {170, 200, 210, 240}, kParamMetalWidth, "width"},
    {Kind::SmallKnob, {170, 280, 210, 320}, kParamMetalAmpCurve, "curve"},
    {Kind::Slider, {230, 200, 270, 320}, kParamMetalTone, "tone"},
    {Kind::Slider, {280, 200, 320, 320}, kParamMetalMod, "mod"},
    {Kind::Knob, {420, 200, 490, 270}, kParamMasterVolume, "master volume"},
    {Kind::Knob, {580, 200, 650, 270}, kParamPitch, "base frequency"},
};

IVStyle CaptionStyle(IColor color, float size)
{
  const IText text(size, color, "Nunito", EAlign::Center, EVAlign::Middle);
  return DEFAULT_STYLE.WithDrawFrame(false).WithDrawShadows(false).WithColor(kFG, color).WithValueText(text);
}

void Layout(VellacornQuillon& plug, IGraphics& g)
{
  plug.editor = &g;
  g.RemoveAllControls();
  g.LoadFont("Nunito", "Nunito.ttf");
  ISVG knob = g.LoadSVG("rotor.svg"), knobOff = g.LoadSVG("rotor_off.svg");
  ISVG small = g.LoadSVG("rotor_small.svg"), smallOff = g.LoadSVG("rotor_small_off.svg");
  ISVG track = g.LoadSVG("track.svg"), handle = g.LoadSVG("slider.svg"),
       trackOff = g.LoadSVG("track_off.svg");
  for (ISVG* art : {&knob, &knobOff, &small, &smallOff, &track, &handle, &trackOff})
    IGraphics::TintSVG(*art, IColor::FromRGB(0x000000));

  const IVStyle background =
      DEFAULT_STYLE.WithDrawFrame(false).WithDrawShadows(false).WithColor(kFG, COLOR_LIGHT_GRAY);
  const IVStyle box = background.WithColor(kFG, COLOR_BLACK);
  g.AttachControl(new IVPanelControl(g.GetBounds(), "", background));
  g.AttachControl(new VellacornPanel({40, 110, 340, 170}, "", box));
  g.AttachControl(new IVLabelControl({40, 120, 340, 160}, "metal", CaptionStyle(COLOR_LIGHT_GRAY, 26)));
  g.AttachControl(new VellacornPanel({400, 110, 670, 170}, "", box.WithRoundness(10)));
  g.AttachControl(new IVLabelControl({400, 120, 670, 160}, "global", CaptionStyle(COLOR_LIGHT_GRAY, 26)));

  for (const DemoControl& c : kControls)
  {
    IControl* control = nullptr;
    switch (c.kind)
    {
    case Kind::Slider:
      control = new VellacornSlider(c.bounds, handle, track, trackOff, COLOR_BLACK, c.param, 4.0);
      break;
    case Kind::SmallKnob:
      control = new VellacornKnob(c.bounds, small, smallOff, c.param);
      break;
    case Kind::Knob:
      control = new VellacornKnob(c.bounds, knob, knobOff, c.param);
      break;
    }
    g.AttachControl(control, 100 + c.param);
    const IRECT caption{c.bounds.MW() - 60, c.bounds.B, c.bounds.MW() + 60, c.bounds.B + 40};
    g.AttachControl(new IVLabelControl(caption, c.caption, CaptionStyle(COLOR_BLACK, 22)));
  }
  // "note in" is on in the demo's story: the base-frequency knob shows its disabled look.
  if (IControl* pitch = g.GetControlWithTag<VellacornKnob>(100 + kParamPitch)) pitch->SetDisabled(true);

  g.AttachCornerResizer(new ICornerResizerControl(g.GetBounds(), 20), EUIResizerMode::Scale);
}

struct Options
{
  std::string png;
  bool window = false;
  bool embed = false;
  float scale = 0.8f;
  double seconds = 60.0;
};

bool Parse(int argc, char** argv, Options& o)
{
  for (int i = 1; i < argc; ++i)
  {
    const std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--png" && i + 1 < argc)
      o.png = next();
    else if (a == "--window")
      o.window = true;
    else if (a == "--embed")
      o.embed = true;
    else if (a == "--scale" && i + 1 < argc)
      o.scale = float(std::atof(next()));
    else if (a == "--seconds" && i + 1 < argc)
      o.seconds = std::atof(next());
    else
      return false;
  }
  return o.window || !o.png.empty();
}

} // namespace

int main(int argc, char** argv)
{
  Options options;
  if (!Parse(argc, argv, options))
  {
    std::fprintf(stderr,
                 "usage: vq-editor-demo --png out.png [--scale s] | --window [--scale s] [--seconds n]\n");
    return 2;
  }

  std::unique_ptr<iplug::IPlugProcessor> processor(CreatePlugin(iplug::InstanceInfo{}));
  auto* plug = dynamic_cast<VellacornQuillon*>(processor.get());
  if (!plug)
  {
    std::fprintf(stderr, "vq-editor-demo: no plug-in object\n");
    return 1;
  }
  const float scale = options.scale;
  plug->SetEditorFunctions(
      [plug, scale]() -> iplug::IEditor*
      {
        auto* g = new IGraphics(plug, kWidth, kHeight, 60, 1.f);
        g->Resize(kWidth, kHeight, scale, false);
        g->SetWindowTitle("VQ editor demo");
        return g;
      },
      [plug](iplug::IEditor* editor)
      {
        if (auto* g = dynamic_cast<IGraphics*>(editor)) Layout(*plug, *g);
      });

  if (!options.png.empty())
  {
    auto* g = dynamic_cast<IGraphics*>(plug->CreateUI());
    const bool ok = g && g->WritePNG(options.png);
    plug->CloseWindow();
    return ok ? 0 : 1;
  }

  // As a host would: a window of our own on our own connection, with the editor inside it.
  Display* host = nullptr;
  Window parent = 0;
  if (options.embed)
  {
    host = XOpenDisplay(nullptr);
    if (!host)
    {
      std::fprintf(stderr, "vq-editor-demo: no X display for the host window\n");
      return 1;
    }
    parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, unsigned(kWidth * scale),
                                 unsigned(kHeight * scale), 0, 0, 0);
    XStoreName(host, parent, "VQ editor host");
    XMapWindow(host, parent);
    XSync(host, False);
  }

  if (!plug->OpenWindow(reinterpret_cast<void*>(parent)))
  {
    std::fprintf(stderr, "vq-editor-demo: the window did not open\n");
    return 1;
  }
  auto* g = dynamic_cast<IGraphics*>(plug->GetUI());
  std::printf("window %d %d\n", g->WindowWidth(), g->WindowHeight());
  std::fflush(stdout);

  std::vector<double> last;
  for (const DemoControl& c : kControls)
  {
    last.push_back(plug->GetParam(c.param)->GetNormalized());
    std::printf("initial %d %.6f\n", c.param, last.back());
    std::printf("default %d %.6f\n", c.param, plug->GetParam(c.param)->GetDefault(true));
  }
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  g->RunWindowLoop(
      [&]
      {
        for (size_t i = 0; i < last.size(); ++i)
        {
          const double v = plug->GetParam(kControls[i].param)->GetNormalized();
          if (v != last[i])
          {
            last[i] = v;
            std::printf("param %d %.6f\n", kControls[i].param, v);
            std::fflush(stdout);
          }
        }
        return std::chrono::steady_clock::now() - start < std::chrono::duration<double>(options.seconds);
      });
  // The loop ends when the user closed the window (the plug-in then deleted the editor) or time ran out.
  if (plug->GetUI()) plug->CloseWindow();
  if (host) XCloseDisplay(host);
  std::printf(plug->GetUI() == nullptr && plug->editor == nullptr ? "editor closed\n"
                                                                  : "editor still open\n");
  return 0;
}
