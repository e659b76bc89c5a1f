// The instrument's editor layout: artwork, styles and every control in drawing order.
#include "EditorLayout.h"

#include <map>
#include <string>

#include "ColorSchemes.h"
#include "DecayEnvControl.h"
#include "FilterGraphControl.h"
#include "IControls.h"
#include "IGraphics.h"
#include "PresetManagerControl.h"
#include "VellacornColorSelector.h"
#include "VellacornKnob.h"
#include "VellacornPanel.h"
#include "VellacornPresetPopup.h"
#include "VellacornQuillon.h"
#include "VellacornSelector.h"
#include "VellacornSlider.h"
#include "VellacornTriggerButton.h"

using namespace iplug::igraphics;

namespace
{
// The alpha channel comes first, then red, green and blue, so both colours are fully opaque.
constexpr IColor kBlack{255, 0, 0, 0};
constexpr IColor kLight{255, 240, 240, 240};

// Picks which of the two colours an artwork file is tinted with when it is loaded.
enum class Tint
{
  kBlack,
  kLight,
};

struct ArtworkRow
{
  const char* name;
  Tint tint;
};

// Every icon the layout loads, with the colour that every fill of it takes.
constexpr ArtworkRow kArtwork[] = {
    {"toggleoff.svg", Tint::kBlack},
    {"toggleon.svg", Tint::kBlack},
    {"toggleofflight.svg", Tint::kLight},
    {"toggleonlight.svg", Tint::kLight},
    {"logo.svg", Tint::kBlack},
    {"noteIn.svg", Tint::kLight},
    {"noteInArrow.svg", Tint::kLight},
    {"buttonLeft.svg", Tint::kBlack},
    {"buttonRight.svg", Tint::kBlack},
    {"buttonLeftLight.svg", Tint::kLight},
    {"buttonRightLight.svg", Tint::kLight},
    {"rotor.svg", Tint::kBlack},
    {"rotor_off.svg", Tint::kBlack},
    {"rotorlight.svg", Tint::kLight},
    {"rotorlight_off.svg", Tint::kLight},
    {"rotor_small.svg", Tint::kBlack},
    {"rotor_small_off.svg", Tint::kBlack},
    {"track.svg", Tint::kBlack},
    {"slider.svg", Tint::kBlack},
    {"track_off.svg", Tint::kBlack},
    {"drum_on.svg", Tint::kLight},
    {"drum_off.svg", Tint::kLight},
    {"connector_vertical.svg", Tint::kBlack},
    {"slider_connector.svg", Tint::kBlack},
    {"rotor_connector.svg", Tint::kBlack},
    {"rotor_connector_mirrored.svg", Tint::kBlack},
    {"presetButton.svg", Tint::kLight},
    {"randomButton.svg", Tint::kLight},
    {"rotor_small_light.svg", Tint::kLight},
    {"rotor_small_light_off.svg", Tint::kLight},
    {"disabled_graphs.svg", Tint::kBlack},
    {"connector_horizontal.svg", Tint::kBlack},
};

IText CenteredText(float size, IColor color)
{
  return IText(size, color, "Nunito", EAlign::Center, EVAlign::Middle);
}

struct Styles
{
  IVStyle base;
  IVStyle backgroundPanel;
  IVStyle boxPanel;
  IVStyle headerCaption;
  IVStyle caption;
  IVStyle lightCaption;
  IVStyle presetBar;
  IVStyle trademark;
};

// Every style starts from base: the default style without frame or shadows, with both label and
// value text centred in Nunito at the default sizes and colours. Each later style changes only its
// colours or text.
Styles BuildStyles()
{
  Styles s;
  s.base = DEFAULT_STYLE.WithDrawFrame(false)
               .WithDrawShadows(false)
               .WithLabelText(CenteredText(DEFAULT_STYLE.labelText.size, DEFAULT_STYLE.labelText.fgColor))
               .WithValueText(CenteredText(DEFAULT_STYLE.valueText.size, DEFAULT_STYLE.valueText.fgColor));
  s.backgroundPanel = s.base.WithColor(kFG, kLight);
  s.boxPanel = s.base.WithColor(kFG, kBlack);
  s.headerCaption = s.base.WithValueText(CenteredText(26.f, kLight));
  s.caption = s.base.WithColor(kFG, kBlack).WithValueText(CenteredText(22.f, kBlack));
  s.lightCaption = s.base.WithValueText(CenteredText(22.f, kLight));
  // The foreground and pressed colours are both black, and labels are light 22-point text.
  s.presetBar =
      s.base.WithColor(kFG, kBlack).WithColor(kPR, kBlack).WithLabelText(CenteredText(22.f, kLight));
  // The trademark line uses small 12-point opaque black text.
  s.trademark = s.base.WithValueText(CenteredText(12.f, IColor{255, 0, 0, 0}));
  return s;
}

// Attaches the rows of one layout in order, with the artwork and styles they share.
class LayoutBuilder
{
public:
  // The builder keeps references only; BuildEditorLayout keeps plug, the graphics and the styles
  // alive for as long as the builder is in use.
  LayoutBuilder(VellacornQuillon& plug, IGraphics& g, const Styles& styles) : plug(plug), g(g), styles(styles)
  {
  }

  // Each icon is tinted once at load, so every control that shares it draws in the same colour.
  // The scheme background is loaded without a tint.
  void LoadArtwork(int colorSchemeIndex)
  {
    for (const ArtworkRow& row : kArtwork)
    {
      ISVG svg = g.LoadSVG(row.name, "px", 72.f);
      IGraphics::TintSVG(svg, row.tint == Tint::kBlack ? kBlack : kLight);
      art[row.name] = svg;
    }
    // An index outside the schemes gets the "sky" background from ColorSchemeBackground.
    background = g.LoadSVG(ColorSchemeBackground(colorSchemeIndex), "px", 72.f);
  }

  // std::map::operator[] inserts a default-constructed ISVG for a name not in kArtwork and returns
  // that. The reference stays valid because map elements do not move.
  const ISVG& Art(const char* name) { return art[name]; }

  void Box(const IRECT& r) { g.AttachControl(new IVPanelControl(r, "", styles.boxPanel)); }
  void Header(const IRECT& r, const char* text) { Label(r, text, styles.headerCaption); }
  void Caption(const IRECT& r, const char* text, int tag = kNoTag) { Label(r, text, styles.caption, tag); }
  void LightCaption(const IRECT& r, const char* text) { Label(r, text, styles.lightCaption); }
  // Every caption helper ends here; kNoTag leaves the label without a tag, so a tag lookup never
  // finds it.
  void Label(const IRECT& r, const char* text, const IVStyle& style, int tag = kNoTag)
  {
    g.AttachControl(new IVLabelControl(r, text, style), tag);
  }
  void Picture(const IRECT& r, const char* name) { g.AttachControl(new ISVGControl(r, Art(name), false)); }
  void SmallKnob(const IRECT& r, int param, int tag = kNoTag)
  {
    // Both small knobs take the small rotor pair: the normal artwork and its "off" counterpart.
    g.AttachControl(new VellacornKnob(r, Art("rotor_small.svg"), Art("rotor_small_off.svg"), param), tag);
  }
  void Knob(const IRECT& r, const char* on, const char* off, int param, int tag = kNoTag)
  {
    g.AttachControl(new VellacornKnob(r, Art(on), Art(off), param), tag);
  }
  void Slider(const IRECT& r, int param, int tag = kNoTag)
  {
    g.AttachControl(new VellacornSlider(r, Art("slider.svg"), Art("track.svg"), Art("track_off.svg"), kBlack,
                                        param, 4.0, EDirection::Vertical),
                    tag);
  }
  // The first artwork shows at parameter value 0 and the second at value 1.
  void Switch(const IRECT& r, const char* off, const char* on, int param)
  {
    g.AttachControl(new ISVGSwitchControl(r, {Art(off), Art(on)}, param, nullptr));
  }
  // light picks both the light arrow artwork and the light caption style; items is the number of
  // choices the selector steps through.
  void Selector(const IRECT& r, int param, int items, bool light, int tag = kNoTag)
  {
    g.AttachControl(new VellacornSelector(r, Art(light ? "buttonLeftLight.svg" : "buttonLeft.svg"),
                                          Art(light ? "buttonRightLight.svg" : "buttonRight.svg"), &plug,
                                          param, items, " ", light ? styles.lightCaption : styles.caption,
                                          false),
                    tag);
  }
  // The parameter objects and their indices both go to the graph, in the order decay, volume,
  // curve.
  void DecayGraph(const IRECT& r, int decay, int volume, int curve)
  {
    g.AttachControl(new DecayEnvControl(r, kBlack, plug.GetParam(decay), plug.GetParam(volume),
                                        plug.GetParam(curve), decay, volume, curve));
  }
  void FilterGraph(const IRECT& r, int freq, int width)
  {
    g.AttachControl(
        new FilterGraphControl(r, kBlack, plug.GetParam(freq), plug.GetParam(width), freq, width));
  }
  // A bottom section's header: panel, name and its light on/off switch centred under the name.
  void SwitchHeader(float x0, float x1, const char* name, int onOffParam)
  {
    g.AttachControl(new VellacornPanel(IRECT{x0, 370, x1, 430}, "", styles.boxPanel));
    Header(IRECT{x0, 380, x1, 400}, name);
    // For x0 10 and x1 120 the middle is 65, so the 20-pixel switch spans 55 to 75.
    const float mid = 0.5f * (x0 + x1);
    Switch(IRECT{mid - 10.f, 405, mid + 10.f, 415}, "toggleofflight.svg", "toggleonlight.svg", onOffParam);
  }

  VellacornQuillon& plug;
  IGraphics& g;
  const Styles& styles;
  // Keyed by artwork file name; it is filled only by LoadArtwork.
  std::map<std::string, ISVG> art;
  ISVG background;
};

// Attached first so that everything else is drawn above it: a plain light panel, then the scheme's
// background artwork.
void AttachBackground(LayoutBuilder& b)
{
  b.g.AttachControl(new IVPanelControl(IRECT{0, 0, 1100, 640}, "", b.styles.backgroundPanel));
  b.g.AttachControl(new ISVGControl(IRECT{0, 0, 1100, 640}, b.background, false));
}

void AttachMetal(LayoutBuilder& b)
{
  b.Box(IRECT{10, 10, 280, 50});
  b.Header(IRECT{10, 10, 280, 50}, "metal");
  b.Selector(IRECT{30, 60, 260, 80}, kParamMetalType, 6, false);
  b.DecayGraph(IRECT{30, 100, 260, 180}, kParamMetalAmpDecay, kParamMetalAmpVolume, kParamMetalAmpCurve);
  // The connectors are attached before the sliders so that they are drawn beneath them.
  b.Picture(IRECT{60, 200, 80, 330}, "slider_connector.svg");
  b.Picture(IRECT{210, 200, 230, 330}, "slider_connector.svg");
  b.Slider(IRECT{30, 200, 70, 320}, kParamMetalAmpVolume);
  b.Caption(IRECT{30, 320, 70, 360}, "vol");
  b.Slider(IRECT{70, 200, 110, 320}, kParamMetalAmpDecay);
  b.Caption(IRECT{70, 320, 110, 360}, "decay");
  b.SmallKnob(IRECT{120, 200, 160, 240}, kParamMetalWidth);
  b.Caption(IRECT{110, 245, 170, 260}, "stereo");
  b.Caption(IRECT{110, 260, 170, 275}, "width");
  b.SmallKnob(IRECT{120, 280, 160, 320}, kParamMetalAmpCurve);
  b.Caption(IRECT{120, 320, 160, 360}, "curve");
  b.Slider(IRECT{180, 200, 220, 320}, kParamMetalTone);
  b.Caption(IRECT{180, 320, 220, 360}, "tone");
  b.Slider(IRECT{220, 200, 260, 320}, kParamMetalMod);
  b.Caption(IRECT{220, 320, 260, 360}, "mod");
}

// The two filter sections share one shape, x0 being the left edge of the header.
void AttachFilter(LayoutBuilder& b, float x0, int freqParam, int widthParam, int envParam)
{
  // At x0 290 the box spans 290 to 420, between metal (10 to 280) and noise (430 to 640). At x0
  // 650 it spans 650 to 780.
  b.Box(IRECT{x0, 10, x0 + 130, 50});
  b.Header(IRECT{x0, 10, x0 + 130, 50}, "filter");
  b.FilterGraph(IRECT{x0 + 20, 100, x0 + 110, 180}, freqParam, widthParam);
  b.Caption(IRECT{x0 + 20, 320, x0 + 60, 360}, "freq");
  b.Slider(IRECT{x0 + 20, 200, x0 + 60, 320}, freqParam);
  b.SmallKnob(IRECT{x0 + 70, 200, x0 + 110, 240}, widthParam);
  b.Caption(IRECT{x0 + 70, 240, x0 + 110, 280}, "width");
  b.SmallKnob(IRECT{x0 + 70, 280, x0 + 110, 320}, envParam);
  b.Caption(IRECT{x0 + 70, 320, x0 + 110, 360}, "env");
}

void AttachNoise(LayoutBuilder& b)
{
  b.Box(IRECT{430, 10, 640, 50});
  b.Header(IRECT{430, 10, 640, 50}, "noise");
  // Seven noise types, against six metal types.
  b.Selector(IRECT{470, 60, 600, 80}, kParamNoiseType, 7, false);
  b.DecayGraph(IRECT{470, 100, 600, 180}, kParamNoiseAmpDecay, kParamNoiseVolume, kParamNoiseAmpEnvCurve);
  b.Picture(IRECT{500, 200, 520, 330}, "slider_connector.svg");
  b.Caption(IRECT{470, 320, 510, 360}, "vol");
  b.Slider(IRECT{470, 200, 510, 320}, kParamNoiseVolume);
  b.Caption(IRECT{510, 320, 550, 360}, "decay");
  b.Slider(IRECT{510, 200, 550, 320}, kParamNoiseAmpDecay);
  b.SmallKnob(IRECT{560, 200, 600, 240}, kParamNoiseStereoWidth);
  b.Caption(IRECT{550, 240, 610, 280}, "stereo");
  b.SmallKnob(IRECT{560, 280, 600, 320}, kParamNoiseAmpEnvCurve);
  b.Caption(IRECT{560, 320, 600, 360}, "curve");
}

void AttachClick(LayoutBuilder& b)
{
  // Unlike the top sections, the bottom sections have an on/off switch in the header. Their
  // controls get tags so the editor can find them by tag when that switch changes.
  b.SwitchHeader(10, 120, "click", kParamClickOnOff);
  b.Selector(IRECT{20, 440, 110, 460}, kParamClickType, 3, false, kTagClickType);
  b.Slider(IRECT{20, 470, 60, 590}, kParamClickVolume, kTagClickVolume);
  b.Caption(IRECT{20, 590, 60, 630}, "vol");
  b.SmallKnob(IRECT{70, 470, 110, 510}, kParamClickTone, kTagClickTone);
  b.Caption(IRECT{70, 510, 110, 550}, "tone");
  b.SmallKnob(IRECT{70, 550, 110, 590}, kParamClickDecay, kTagClickDecay);
  b.Caption(IRECT{70, 590, 110, 630}, "decay");
}

void AttachVovel(LayoutBuilder& b)
{
  b.SwitchHeader(130, 240, "vovel", kParamVovelOnOff);
  b.Selector(IRECT{140, 440, 230, 460}, kParamVovelType, 4, false, kTagVovelType);
  b.SmallKnob(IRECT{140, 470, 180, 510}, kParamVovelTone, kTagVovelTone);
  b.Caption(IRECT{140, 510, 180, 550}, "tone");
  b.SmallKnob(IRECT{140, 550, 180, 590}, kParamVovelEnv, kTagVovelEnv);
  b.Caption(IRECT{140, 590, 180, 630}, "env");
  b.SmallKnob(IRECT{190, 470, 230, 510}, kParamVovelAttack, kTagVovelAttack);
  b.Caption(IRECT{180, 510, 240, 550}, "attack");
  b.SmallKnob(IRECT{190, 550, 230, 590}, kParamVovelDecay, kTagVovelDecay);
  b.Caption(IRECT{190, 590, 230, 630}, "decay");
}

void AttachRing(LayoutBuilder& b)
{
  b.SwitchHeader(250, 360, "ring", kParamRingOnOff);
  b.Selector(IRECT{260, 440, 350, 460}, kParamRingType, 4, false, kTagRingType);
  b.Slider(IRECT{260, 470, 300, 590}, kParamRingVol, kTagRingVol);
  b.Caption(IRECT{260, 590, 300, 630}, "vol");
  b.SmallKnob(IRECT{310, 470, 350, 510}, kParamRingTone, kTagRingTone);
  b.Caption(IRECT{310, 510, 350, 550}, "tone");
  b.SmallKnob(IRECT{310, 550, 350, 590}, kParamRingLength, kTagRingLength);
  b.Caption(IRECT{310, 590, 350, 630}, "decay");
}

void AttachResonance(LayoutBuilder& b)
{
  b.SwitchHeader(370, 480, "resonance", kParamResonanceOnOff);
  b.Selector(IRECT{380, 440, 470, 460}, kParamResonanceType, 4, false, kTagResonanceType);
  b.Slider(IRECT{380, 470, 420, 590}, kParamResonanceVol, kTagResonanceVol);
  // This caption gets its own tag, unlike the other captions in the bottom sections.
  b.Caption(IRECT{380, 590, 420, 630}, "vol", kTagResonanceVolLabel);
  b.SmallKnob(IRECT{430, 470, 470, 510}, kParamResonanceTone, kTagResonanceTone);
  b.Caption(IRECT{430, 510, 470, 550}, "tone");
  b.SmallKnob(IRECT{430, 550, 470, 590}, kParamResonanceDecay, kTagResonanceDecay);
  b.Caption(IRECT{430, 590, 470, 630}, "decay");
}

// This section has no switch in its header. Each of its three knobs has its own on/off switch
// below it.
void AttachColor(LayoutBuilder& b)
{
  b.g.AttachControl(new VellacornPanel(IRECT{490, 370, 780, 430}, "", b.styles.boxPanel));
  b.Header(IRECT{490, 380, 780, 400}, "color");
  b.Caption(IRECT{520, 600, 590, 620}, "ring mod");
  b.Knob(IRECT{520, 490, 590, 560}, "rotor.svg", "rotor_off.svg", kParamRingMod, kTagRingMod);
  b.Switch(IRECT{545, 580, 565, 590}, "toggleoff.svg", "toggleon.svg", kParamRingModOnOff);
  b.Caption(IRECT{600, 600, 670, 620}, "filter");
  b.Knob(IRECT{600, 455, 670, 525}, "rotor.svg", "rotor_off.svg", kParamFilter, kTagFilter);
  b.Switch(IRECT{625, 580, 645, 590}, "toggleoff.svg", "toggleon.svg", kParamFilterOnOff);
  b.Caption(IRECT{680, 600, 750, 620}, "drive");
  b.Knob(IRECT{680, 490, 750, 560}, "rotor.svg", "rotor_off.svg", kParamDrive, kTagDrive);
  b.Switch(IRECT{705, 580, 725, 590}, "toggleoff.svg", "toggleon.svg", kParamDriveOnOff);
  // Attached after the knobs, so these connectors are drawn over them.
  b.Picture(IRECT{580, 490, 610, 565}, "rotor_connector_mirrored.svg");
  b.Picture(IRECT{660, 490, 690, 530}, "rotor_connector.svg");
}

void AttachRightColumn(LayoutBuilder& b, const EditorLayoutOptions& options)
{
  b.Box(IRECT{790, 10, 960, 180});
  b.LightCaption(IRECT{790, 20, 960, 40}, "master volume");
  b.Knob(IRECT{840, 70, 910, 140}, "rotorlight.svg", "rotor_small_off.svg", kParamMasterVolume);
  b.Picture(IRECT{970, 10, 1090, 180}, "logo.svg");
  b.Box(IRECT{790, 190, 1090, 270});
  b.LightCaption(IRECT{790, 200, 1090, 220}, "preset");
  // Takes the light arrows and the preset bar style, under its own tag.
  b.g.AttachControl(new PresetManagerControl(IRECT{810, 235, 1070, 255}, b.Art("buttonLeftLight.svg"),
                                             b.Art("buttonRightLight.svg"), b.plug, b.styles.presetBar),
                    kTagPresetBar);
  b.Box(IRECT{790, 280, 1090, 360});
  b.LightCaption(IRECT{790, 290, 1090, 310}, "note velocity mapping");
  // Six velocity mappings, drawn with light artwork on the black box.
  b.Selector(IRECT{860, 325, 1020, 345}, kParamVelocity, 6, true);
  b.Box(IRECT{790, 370, 910, 450});
  b.LightCaption(IRECT{790, 380, 910, 400}, "trigger");
  // The press and release lambdas copy this pointer and forward to the plug-in's TriggerPress and
  // TriggerRelease.
  VellacornQuillon* plug = &b.plug;
  b.g.AttachControl(new VellacornTriggerButton(
      IRECT{830, 405, 870, 445}, [plug](IControl*) { plug->TriggerPress(); },
      [plug](IControl*) { plug->TriggerRelease(); }, b.Art("drum_on.svg"), b.Art("drum_off.svg")));
  b.Box(IRECT{920, 370, 1090, 450});
  b.LightCaption(IRECT{920, 380, 1090, 400}, "color scheme");
  b.g.AttachControl(new VellacornColorSelector(IRECT{945, 415, 1065, 435}, b.Art("buttonLeftLight.svg"),
                                               b.Art("buttonRightLight.svg"), b.plug, b.styles.lightCaption));
  b.Box(IRECT{790, 460, 1090, 630});
  b.LightCaption(IRECT{790, 470, 1090, 490}, "base frequency");
  b.LightCaption(IRECT{810, 590, 930, 620}, "note in");
  b.LightCaption(IRECT{935, 590, 1135, 620}, "manual pitch");
  b.Knob(IRECT{1000, 515, 1070, 585}, "rotorlight.svg", "rotorlight_off.svg", kParamPitch, kTagPitch);
  b.Picture(IRECT{810, 522.5f, 930, 582.5f}, "noteIn.svg");
  b.Picture(IRECT{945, 542.5f, 985, 562.5f}, "noteInArrow.svg");
  // "note in" on (value 1) takes the pitch from the played note: the switch shows off then.
  b.Switch(IRECT{945, 512.5f, 985, 532.5f}, "toggleonlight.svg", "toggleofflight.svg", kParamNoteIn);
  // Only the VST3 editor sets this option.
  if (options.trademarkCaption)
    b.Label(IRECT{790, 630, 1090, 640}, "VST is a registered trademark of Steinberg Media Technologies GmbH",
            b.styles.trademark);

  // Each connector bridges the gap between two stacked boxes. For example, 830..870 at y 170 to
  // 200 spans the master volume box, which ends at 180, and the preset box, which starts at 190.
  constexpr IRECT kConnectors[] = {
      {830, 170, 870, 200},   {1010, 170, 1050, 200}, {915, 260, 965, 290},   {830, 350, 870, 380},
      {1010, 350, 1050, 380}, {830, 440, 870, 470},   {1010, 440, 1050, 470},
  };
  for (const IRECT& r : kConnectors)
    b.Picture(r, "connector_vertical.svg");
}

// Translucent tiles over everything; disabled so that every click passes through to the control below.
void AttachTexture(LayoutBuilder& b)
{
  const IBitmap texture = b.g.LoadBitmap("texture.png", 1);
  // Seven columns (x 0 to 2400) and four rows (y 0 to 1200) of tiles at 400-pixel steps, 28 in
  // all.
  for (int x = 0; x <= 2400; x += 400)
  {
    for (int y = 0; y <= 1200; y += 400)
    {
      auto* tile = new IBitmapControl(float(x), float(y), texture, kNoParameter, IBlend{});
      tile->SetDisabled(true);
      // Each tile is drawn at 40 % opacity over the controls beneath it.
      tile->SetBlend(IBlend{EBlend::Default, 0.4f});
      b.g.AttachControl(tile);
    }
  }
}
} // namespace

// The editor is created at its fixed size, with a 60 frames-per-second refresh and a scale of 1.
IGraphics* MakeEditorGraphics(VellacornQuillon& plug)
{
  return new IGraphics(&plug, kEditorWidth, kEditorHeight, 60, 1.f);
}

void BuildEditorLayout(VellacornQuillon& plug, IGraphics* graphics, const EditorLayoutOptions& options)
{
  // plug.editor is set even when graphics is null, so group switching finds no editor and does
  // nothing.
  plug.editor = graphics;
  if (graphics)
  {
    IGraphics& g = *graphics;
    // Clears the controls of any earlier build, so calling this again does not stack a second
    // layout.
    g.RemoveAllControls();
    // styles lives until the end of this block, which covers the builder's whole use of it.
    const Styles styles = BuildStyles();
    LayoutBuilder b(plug, g, styles);
    // Must come before any Attach call, because the controls take their artwork from the builder's
    // map.
    b.LoadArtwork(plug.colorSchemeIndex);
    g.LoadFont("Nunito", "Nunito.ttf");

    // Attach order is drawing order: the background first, then the sections, then the right
    // column.
    AttachBackground(b);
    AttachMetal(b);
    AttachFilter(b, 290, kParamMetalFilterFreq, kParamMetalFilterWidth, kParamMetalFilterEnvDepth);
    AttachNoise(b);
    AttachFilter(b, 650, kParamNoiseFilterFreq, kParamNoiseFilterWidth, kParamNoiseFilterEnvDepth);
    AttachClick(b);
    AttachVovel(b);
    AttachRing(b);
    AttachResonance(b);
    AttachColor(b);
    AttachRightColumn(b, options);

    g.AttachCornerResizer(new ICornerResizerControl(g.GetBounds(), 20), EUIResizerMode::Scale);
    // The popup is attached after the sections so that it covers them, and it is closed straight
    // away. The dynamic_cast checks the control that AttachControl returns before the popup is
    // used.
    if (auto* popup = dynamic_cast<VellacornPresetPopup*>(
            g.AttachControl(new VellacornPresetPopup(IRECT{0, 0, 1100, 640}, plug), kTagPresetPopup)))
      popup->ClosePopup();
    // Attached last, so the texture is drawn over every control, the popup included.
    AttachTexture(b);
  }

  // This runs after all controls exist, so each group's enabled state is applied to the controls
  // just attached.
  plug.SwitchAllControlGroups();

  // The editor is resized to its fixed size at kEditorDrawScale once the layout is built; this is
  // skipped when there is no editor.
  if (graphics) graphics->Resize(kEditorWidth, kEditorHeight, kEditorDrawScale, true);
}
