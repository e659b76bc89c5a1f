// Every row of the editor layout in both deliverables, read back from what each control is and draws: its
// class, rectangle, tag and parameters, its texts with size and colour, its artwork with its tint, and the
// colours it fills with. The expected rows are written out here as the layout's design gives them, so that a
// changed caption, rectangle, text size, icon, tint or switch artwork fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "DecayEnvControl.h"
#include "EditorInstall.h"
#include "EditorLayout.h"
#include "FilterGraphControl.h"
#include "IControls.h"
#include "IGraphics.h"
#include "PresetManagerControl.h"
#include "RecordingBackend.h"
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
// IColor takes alpha first, so both colours are opaque; kLight is a grey of 240 in each channel.
constexpr IColor kBlack{255, 0, 0, 0};
constexpr IColor kLight{255, 240, 240, 240};

// How a drawn picture is tinted: with one of the two colours above, or kNone when it has no tint
// or a tint matching neither.
enum class Tint
{
  kNone,
  kBlack,
  kLight,
};

struct Text
{
  std::string str; // "*": whatever the parameter currently shows
  // Point size as the text draw call records it.
  float size;
  IColor color;
};

// A drawn picture: its file name and the tint it was drawn with.
struct Art
{
  std::string name;
  Tint tint;
};

// One control as the layout attaches it, with what it draws: for a switch its picture at value 0 then 1, for
// a knob or slider enabled then disabled, for the trigger released then pressed; for a selector, the colour
// selector and the preset bar what their children draw, in the order they are attached.
struct Row
{
  // The exact dynamic type name that KindOf returns.
  std::string kind{};
  IRECT rect{};
  // Bound parameter indices in value order; unbound values are left out.
  std::vector<int> params{};
  int tag = kNoTag;
  std::vector<Text> texts{};
  // Every picture drawn across all of the control's states, in call order, with repeats kept.
  std::vector<Art> art{};
  std::vector<IColor> colours{}; // of filled shapes and lines, each once, in order of first use
  int items = 0;                 // a selector's number of items
  float weight = 1.f;            // the blend weight of a bitmap
  bool hidden = false;
  // The state the layout left the control in, read before any drawing.
  bool disabled = false;
};

// Flattens a row into a single string, so that a failing EXPECT_EQ prints the whole row and shows
// every differing field at once.
std::string Describe(const Row& r)
{
  auto colour = [](const IColor& c)
  {
    std::ostringstream s;
    s << "(" << c.A << "," << c.R << "," << c.G << "," << c.B << ")";
    return s.str();
  };
  // Indexed by the Tint value, so this order must match the enumerators.
  const char* tints[] = {"untinted", "black", "light"};
  std::ostringstream s;
  s << r.kind << " (" << r.rect.L << ", " << r.rect.T << ", " << r.rect.R << ", " << r.rect.B << ") tag "
    << r.tag << " params [";
  for (int p : r.params)
    s << " " << p;
  s << " ] texts [";
  for (const Text& t : r.texts)
    s << " \"" << t.str << "\" " << t.size << " " << colour(t.color);
  s << " ] art [";
  for (const Art& a : r.art)
    s << " " << a.name << " " << tints[int(a.tint)];
  s << " ] colours [";
  for (const IColor& c : r.colours)
    s << " " << colour(c);
  // Hidden and disabled are printed only when set, so most rows end after the weight.
  s << " ] items " << r.items << " weight " << r.weight << (r.hidden ? " hidden" : "")
    << (r.disabled ? " disabled" : "");
  return s.str();
}

// ---- the expected rows, in the words of the layout's tables

const Art kLightOff{"toggleofflight.svg", Tint::kLight};
// The lit and dark toggle pictures; a Switch row lists its off picture, drawn at value 0, and then
// its on picture, drawn at value 1.
const Art kLightOn{"toggleonlight.svg", Tint::kLight};
const Art kDarkOff{"toggleoff.svg", Tint::kBlack};
const Art kDarkOn{"toggleon.svg", Tint::kBlack};

// A header box: a plain panel whose only fill colour is black.
Row Box(IRECT r)
{
  return {.kind = "IVPanelControl", .rect = r, .colours = {kBlack}};
}
Row SectionPanel(IRECT r)
{
  return {.kind = "VellacornPanel", .rect = r, .colours = {kBlack}};
}
// A label draws one text and no shapes, so its colour list stays empty.
Row Label(IRECT r, const char* text, float size, IColor color, int tag = kNoTag)
{
  return {.kind = "IVLabelControl", .rect = r, .tag = tag, .texts = {{text, size, color}}};
}
// Section headers are 26 point light text, and captions 22 point black or light.
Row Header(IRECT r, const char* text)
{
  return Label(r, text, 26, kLight);
}
Row Caption(IRECT r, const char* text, int tag = kNoTag)
{
  return Label(r, text, 22, kBlack, tag);
}
Row LightCaption(IRECT r, const char* text)
{
  return Label(r, text, 22, kLight);
}
// Pictures are black-tinted unless told otherwise; the background image is untinted.
Row Picture(IRECT r, const char* name, Tint tint = Tint::kBlack)
{
  return {.kind = "ISVGControl", .rect = r, .art = {{name, tint}}};
}
// A slider draws three pictures over its enabled and disabled draws and fills with black.
Row Slider(IRECT r, int param, int tag = kNoTag)
{
  return {.kind = "VellacornSlider",
          .rect = r,
          .params = {param},
          .tag = tag,
          .art = {{"slider.svg", Tint::kBlack}, {"track.svg", Tint::kBlack}, {"track_off.svg", Tint::kBlack}},
          .colours = {kBlack}};
}
// A knob draws its on picture while enabled and its off picture while disabled.
Row Knob(IRECT r, int param, int tag, Art on, Art off)
{
  return {.kind = "VellacornKnob", .rect = r, .params = {param}, .tag = tag, .art = {on, off}};
}
Row SmallKnob(IRECT r, int param, int tag = kNoTag)
{
  return Knob(r, param, tag, {"rotor_small.svg", Tint::kBlack}, {"rotor_small_off.svg", Tint::kBlack});
}
Row Switch(IRECT r, int param, Art off, Art on)
{
  return {.kind = "ISVGSwitchControl", .rect = r, .params = {param}, .art = {off, on}};
}
// A selector shows the current value, which matches any text through "*", between two arrows; its
// own rectangle, not the arrows', is compared.
Row Selector(IRECT r, int param, int items, int tag = kNoTag)
{
  return {.kind = "VellacornSelector",
          .rect = r,
          .params = {param},
          .tag = tag,
          .texts = {{"*", 22, kBlack}},
          .art = {{"buttonLeft.svg", Tint::kBlack}, {"buttonRight.svg", Tint::kBlack}},
          .items = items};
}
// The light selector carries no tag, so no group can disable it.
Row LightSelector(IRECT r, int param, int items)
{
  return {.kind = "VellacornSelector",
          .rect = r,
          .params = {param},
          .texts = {{"*", 22, kLight}},
          .art = {{"buttonLeftLight.svg", Tint::kLight}, {"buttonRightLight.svg", Tint::kLight}},
          .items = items};
}
// The graphs bind their parameters in the order given here: decay, volume, curve for the envelope,
// and frequency then width for the filter.
Row DecayGraph(IRECT r, int decay, int volume, int curve)
{
  return {.kind = "DecayEnvControl", .rect = r, .params = {decay, volume, curve}, .colours = {kBlack}};
}
Row FilterGraph(IRECT r, int freq, int width)
{
  return {.kind = "FilterGraphControl", .rect = r, .params = {freq, width}, .colours = {kBlack}};
}

// Lists the rows in the order the layout attaches them; only the trademark caption, the background
// file and the scheme name differ between the two deliverables.
std::vector<Row> ExpectedRows(bool trademark, const char* background, const char* schemeName)
{
  std::vector<Row> rows = {
      // Background
      {.kind = "IVPanelControl", .rect = {0, 0, 1100, 640}, .colours = {kLight}},
      Picture({0, 0, 1100, 640}, background, Tint::kNone),
      // Metal
      Box({10, 10, 280, 50}),
      Header({10, 10, 280, 50}, "metal"),
      Selector({30, 60, 260, 80}, kParamMetalType, 6),
      DecayGraph({30, 100, 260, 180}, kParamMetalAmpDecay, kParamMetalAmpVolume, kParamMetalAmpCurve),
      Picture({60, 200, 80, 330}, "slider_connector.svg"),
      Picture({210, 200, 230, 330}, "slider_connector.svg"),
      Slider({30, 200, 70, 320}, kParamMetalAmpVolume),
      Caption({30, 320, 70, 360}, "vol"),
      Slider({70, 200, 110, 320}, kParamMetalAmpDecay),
      Caption({70, 320, 110, 360}, "decay"),
      SmallKnob({120, 200, 160, 240}, kParamMetalWidth),
      Caption({110, 245, 170, 260}, "stereo"),
      Caption({110, 260, 170, 275}, "width"),
      SmallKnob({120, 280, 160, 320}, kParamMetalAmpCurve),
      Caption({120, 320, 160, 360}, "curve"),
      Slider({180, 200, 220, 320}, kParamMetalTone),
      Caption({180, 320, 220, 360}, "tone"),
      Slider({220, 200, 260, 320}, kParamMetalMod),
      Caption({220, 320, 260, 360}, "mod"),
      // Metal filter
      Box({290, 10, 420, 50}),
      Header({290, 10, 420, 50}, "filter"),
      FilterGraph({310, 100, 400, 180}, kParamMetalFilterFreq, kParamMetalFilterWidth),
      Caption({310, 320, 350, 360}, "freq"),
      Slider({310, 200, 350, 320}, kParamMetalFilterFreq),
      SmallKnob({360, 200, 400, 240}, kParamMetalFilterWidth),
      Caption({360, 240, 400, 280}, "width"),
      SmallKnob({360, 280, 400, 320}, kParamMetalFilterEnvDepth),
      Caption({360, 320, 400, 360}, "env"),
      // Noise
      Box({430, 10, 640, 50}),
      Header({430, 10, 640, 50}, "noise"),
      Selector({470, 60, 600, 80}, kParamNoiseType, 7),
      DecayGraph({470, 100, 600, 180}, kParamNoiseAmpDecay, kParamNoiseVolume, kParamNoiseAmpEnvCurve),
      Picture({500, 200, 520, 330}, "slider_connector.svg"),
      Caption({470, 320, 510, 360}, "vol"),
      Slider({470, 200, 510, 320}, kParamNoiseVolume),
      Caption({510, 320, 550, 360}, "decay"),
      Slider({510, 200, 550, 320}, kParamNoiseAmpDecay),
      SmallKnob({560, 200, 600, 240}, kParamNoiseStereoWidth),
      Caption({550, 240, 610, 280}, "stereo"),
      SmallKnob({560, 280, 600, 320}, kParamNoiseAmpEnvCurve),
      Caption({560, 320, 600, 360}, "curve"),
      // Noise filter
      Box({650, 10, 780, 50}),
      Header({650, 10, 780, 50}, "filter"),
      FilterGraph({670, 100, 760, 180}, kParamNoiseFilterFreq, kParamNoiseFilterWidth),
      Caption({670, 320, 710, 360}, "freq"),
      Slider({670, 200, 710, 320}, kParamNoiseFilterFreq),
      SmallKnob({720, 200, 760, 240}, kParamNoiseFilterWidth),
      Caption({720, 240, 760, 280}, "width"),
      SmallKnob({720, 280, 760, 320}, kParamNoiseFilterEnvDepth),
      Caption({720, 320, 760, 360}, "env"),
      // Click
      SectionPanel({10, 370, 120, 430}),
      Header({10, 380, 120, 400}, "click"),
      Switch({55, 405, 75, 415}, kParamClickOnOff, kLightOff, kLightOn),
      Selector({20, 440, 110, 460}, kParamClickType, 3, kTagClickType),
      Slider({20, 470, 60, 590}, kParamClickVolume, kTagClickVolume),
      Caption({20, 590, 60, 630}, "vol"),
      SmallKnob({70, 470, 110, 510}, kParamClickTone, kTagClickTone),
      Caption({70, 510, 110, 550}, "tone"),
      SmallKnob({70, 550, 110, 590}, kParamClickDecay, kTagClickDecay),
      Caption({70, 590, 110, 630}, "decay"),
      // Vovel
      SectionPanel({130, 370, 240, 430}),
      Header({130, 380, 240, 400}, "vovel"),
      Switch({175, 405, 195, 415}, kParamVovelOnOff, kLightOff, kLightOn),
      Selector({140, 440, 230, 460}, kParamVovelType, 4, kTagVovelType),
      SmallKnob({140, 470, 180, 510}, kParamVovelTone, kTagVovelTone),
      Caption({140, 510, 180, 550}, "tone"),
      SmallKnob({140, 550, 180, 590}, kParamVovelEnv, kTagVovelEnv),
      Caption({140, 590, 180, 630}, "env"),
      SmallKnob({190, 470, 230, 510}, kParamVovelAttack, kTagVovelAttack),
      Caption({180, 510, 240, 550}, "attack"),
      SmallKnob({190, 550, 230, 590}, kParamVovelDecay, kTagVovelDecay),
      Caption({190, 590, 230, 630}, "decay"),
      // Ring
      SectionPanel({250, 370, 360, 430}),
      Header({250, 380, 360, 400}, "ring"),
      Switch({295, 405, 315, 415}, kParamRingOnOff, kLightOff, kLightOn),
      Selector({260, 440, 350, 460}, kParamRingType, 4, kTagRingType),
      Slider({260, 470, 300, 590}, kParamRingVol, kTagRingVol),
      Caption({260, 590, 300, 630}, "vol"),
      SmallKnob({310, 470, 350, 510}, kParamRingTone, kTagRingTone),
      Caption({310, 510, 350, 550}, "tone"),
      SmallKnob({310, 550, 350, 590}, kParamRingLength, kTagRingLength),
      Caption({310, 590, 350, 630}, "decay"),
      // Resonance
      SectionPanel({370, 370, 480, 430}),
      Header({370, 380, 480, 400}, "resonance"),
      Switch({415, 405, 435, 415}, kParamResonanceOnOff, kLightOff, kLightOn),
      Selector({380, 440, 470, 460}, kParamResonanceType, 4, kTagResonanceType),
      Slider({380, 470, 420, 590}, kParamResonanceVol, kTagResonanceVol),
      Caption({380, 590, 420, 630}, "vol", kTagResonanceVolLabel),
      SmallKnob({430, 470, 470, 510}, kParamResonanceTone, kTagResonanceTone),
      Caption({430, 510, 470, 550}, "tone"),
      SmallKnob({430, 550, 470, 590}, kParamResonanceDecay, kTagResonanceDecay),
      Caption({430, 590, 470, 630}, "decay"),
      // Color
      SectionPanel({490, 370, 780, 430}),
      Header({490, 380, 780, 400}, "color"),
      Caption({520, 600, 590, 620}, "ring mod"),
      Knob({520, 490, 590, 560}, kParamRingMod, kTagRingMod, {"rotor.svg", Tint::kBlack},
           {"rotor_off.svg", Tint::kBlack}),
      Switch({545, 580, 565, 590}, kParamRingModOnOff, kDarkOff, kDarkOn),
      Caption({600, 600, 670, 620}, "filter"),
      Knob({600, 455, 670, 525}, kParamFilter, kTagFilter, {"rotor.svg", Tint::kBlack},
           {"rotor_off.svg", Tint::kBlack}),
      Switch({625, 580, 645, 590}, kParamFilterOnOff, kDarkOff, kDarkOn),
      Caption({680, 600, 750, 620}, "drive"),
      Knob({680, 490, 750, 560}, kParamDrive, kTagDrive, {"rotor.svg", Tint::kBlack},
           {"rotor_off.svg", Tint::kBlack}),
      Switch({705, 580, 725, 590}, kParamDriveOnOff, kDarkOff, kDarkOn),
      Picture({580, 490, 610, 565}, "rotor_connector_mirrored.svg"),
      Picture({660, 490, 690, 530}, "rotor_connector.svg"),
      // Right column
      Box({790, 10, 960, 180}),
      LightCaption({790, 20, 960, 40}, "master volume"),
      Knob({840, 70, 910, 140}, kParamMasterVolume, kNoTag, {"rotorlight.svg", Tint::kLight},
           {"rotor_small_off.svg", Tint::kBlack}),
      Picture({970, 10, 1090, 180}, "logo.svg"),
      Box({790, 190, 1090, 270}),
      LightCaption({790, 200, 1090, 220}, "preset"),
      {.kind = "PresetManagerControl",
       .rect = {810, 235, 1070, 255},
       .tag = kTagPresetBar,
       .texts = {{"closed", 22, kLight}, {"init", 22, kLight}},
       .art = {{"buttonLeftLight.svg", Tint::kLight},
               {"buttonRightLight.svg", Tint::kLight},
               {"buttonLeftLight.svg", Tint::kLight},
               {"buttonRightLight.svg", Tint::kLight}},
       .colours = {kBlack}},
      Box({790, 280, 1090, 360}),
      LightCaption({790, 290, 1090, 310}, "note velocity mapping"),
      LightSelector({860, 325, 1020, 345}, kParamVelocity, 6),
      Box({790, 370, 910, 450}),
      LightCaption({790, 380, 910, 400}, "trigger"),
      {.kind = "VellacornTriggerButton",
       .rect = {830, 405, 870, 445},
       .art = {{"drum_off.svg", Tint::kLight}, {"drum_on.svg", Tint::kLight}}},
      Box({920, 370, 1090, 450}),
      LightCaption({920, 380, 1090, 400}, "color scheme"),
      {.kind = "VellacornColorSelector",
       .rect = {945, 415, 1065, 435},
       .texts = {{schemeName, 22, kLight}},
       .art = {{"buttonLeftLight.svg", Tint::kLight}, {"buttonRightLight.svg", Tint::kLight}}},
      Box({790, 460, 1090, 630}),
      LightCaption({790, 470, 1090, 490}, "base frequency"),
      LightCaption({810, 590, 930, 620}, "note in"),
      LightCaption({935, 590, 1135, 620}, "manual pitch"),
      Knob({1000, 515, 1070, 585}, kParamPitch, kTagPitch, {"rotorlight.svg", Tint::kLight},
           {"rotorlight_off.svg", Tint::kLight}),
      Picture({810, 522.5f, 930, 582.5f}, "noteIn.svg", Tint::kLight),
      Picture({945, 542.5f, 985, 562.5f}, "noteInArrow.svg", Tint::kLight),
      // "note in" shows the lit toggle while off.
      Switch({945, 512.5f, 985, 532.5f}, kParamNoteIn, kLightOn, kLightOff),
  };
  // The trademark caption comes after the colour picker rows and before the connectors, so its
  // position in the list is checked too.
  if (trademark)
    rows.push_back(Label({790, 630, 1090, 640},
                         "VST is a registered trademark of Steinberg Media Technologies GmbH", 12, kBlack));
  // Seven vertical connectors, each 40 by 30 except the 50 by 30 one below the preset box.
  for (IRECT r : {IRECT{830, 170, 870, 200}, IRECT{1010, 170, 1050, 200}, IRECT{915, 260, 965, 290},
                  IRECT{830, 350, 870, 380}, IRECT{1010, 350, 1050, 380}, IRECT{830, 440, 870, 470},
                  IRECT{1010, 440, 1050, 470}})
    rows.push_back(Picture(r, "connector_vertical.svg"));
  // The hidden popup, then 28 texture tiles of 400 by 400 at weight 0.4, columns first.
  rows.push_back(
      {.kind = "VellacornPresetPopup", .rect = {0, 0, 1100, 640}, .tag = kTagPresetPopup, .hidden = true});
  // x takes seven values, 0 to 2400, and y takes four, 0 to 1200, giving 7 × 4 = 28 tiles; the
  // tiles reach out to 2800 by 1600, well beyond the 1100 by 640 editor.
  for (float x = 0; x <= 2400; x += 400)
    for (float y = 0; y <= 1200; y += 400)
      rows.push_back({.kind = "IBitmapControl",
                      .rect = {x, y, x + 400, y + 400},
                      .art = {{"texture.png", Tint::kNone}},
                      .weight = 0.4f,
                      .disabled = true});
  return rows;
}

// ---- reading the rows back from the editor

// Records each picture's tint beside the recording backend's calls.
class TintRecorder : public RecordingBackend
{
public:
  // Runs parallel to the recorder's calls; a slot for a call that is not a picture stays empty.
  std::vector<std::optional<IColor>> tints; // by call index; set for pictures only

  void DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend) override
  {
    // The base call runs first so that its call is already appended when Note sizes the list to
    // match.
    RecordingBackend::DrawSVG(svg, bounds, blend);
    Note(svg);
  }
  void DrawRotatedSVG(const ISVG& svg, float cx, float cy, float width, float height, double angle,
                      const IBlend* blend) override
  {
    RecordingBackend::DrawRotatedSVG(svg, cx, cy, width, height, angle, blend);
    Note(svg);
  }

private:
  // Growing the list to the call count leaves empty slots for any text, fill or bitmap calls made
  // since the last picture, and puts this picture's tint at the index of its own call.
  void Note(const ISVG& svg)
  {
    tints.resize(calls.size());
    tints.back() = svg.GetTint();
  }
};

// Compares the exact dynamic type, so a class derived from a listed one still gets its own name;
// an unlisted type yields "unknown" and its implementation name, which then fails the row
// comparison visibly.
std::string KindOf(const IControl& c)
{
  const std::type_info& t = typeid(c);
#define VQ_KIND(T)                                                                                           \
  if (t == typeid(T)) return #T;
  VQ_KIND(IVPanelControl)
  VQ_KIND(VellacornPanel)
  VQ_KIND(IVLabelControl)
  VQ_KIND(ISVGControl)
  VQ_KIND(ISVGSwitchControl)
  VQ_KIND(VellacornKnob)
  VQ_KIND(VellacornSlider)
  VQ_KIND(VellacornSelector)
  VQ_KIND(DecayEnvControl)
  VQ_KIND(FilterGraphControl)
  VQ_KIND(PresetManagerControl)
  VQ_KIND(VellacornTriggerButton)
  VQ_KIND(VellacornColorSelector)
  VQ_KIND(VellacornPresetPopup)
  VQ_KIND(IBitmapControl)
#undef VQ_KIND
  return std::string("unknown ") + t.name();
}

// The children that composite controls attach right after themselves.
int ChildCount(const IControl& c)
{
  // A composite attaches its children right after itself: the popup counts its own children, and
  // the others attach a fixed number that must match what they really add, or every later row
  // would shift.
  if (auto* popup = dynamic_cast<const VellacornPresetPopup*>(&c)) return int(popup->GetChildren().size());
  if (dynamic_cast<const VellacornSelector*>(&c)) return 4;
  if (dynamic_cast<const VellacornColorSelector*>(&c)) return 3;
  if (dynamic_cast<const PresetManagerControl*>(&c)) return 6;
  return 0;
}

class LayoutReader
{
public:
  // The recorder replaces the drawing backend for the reader's lifetime and is removed again in
  // the destructor.
  explicit LayoutReader(IGraphics& g) : g(g) { g.SetBackend(&recorder); }
  ~LayoutReader() { g.SetBackend(nullptr); }

  // Reads the control at `at` with its children and moves `at` past them.
  Row Read(int& at)
  {
    IControl& c = *g.GetControl(at);
    std::vector<IControl*> family{&c};
    // Stops at the last control, so a composite near the end never reads past the list.
    for (int i = 1; i <= ChildCount(c) && at + i < g.NControls(); ++i)
      family.push_back(g.GetControl(at + i));
    at += int(family.size());

    Row row{.kind = KindOf(c),
            .rect = c.GetRECT(),
            .tag = c.GetTag(),
            .hidden = c.IsHidden(),
            .disabled = c.IsDisabled()};
    for (int v = 0; v < c.NVals(); ++v)
      if (c.GetParamIdx(v) != kNoParameter) row.params.push_back(c.GetParamIdx(v));
    if (auto* selector = dynamic_cast<VellacornSelector*>(&c)) row.items = selector->GetItemCount();

    // Cleared so the row holds only this control's drawing.
    recorder.calls.clear();
    recorder.tints.clear();
    if (auto* toggle = dynamic_cast<ISVGSwitchControl*>(&c))
    {
      // The value is restored after both draws, so reading a switch leaves its parameter state as
      // the layout set it.
      const double value = toggle->GetValue();
      for (double v : {0.0, 1.0})
      {
        toggle->SetValue(v);
        Draw(family);
      }
      toggle->SetValue(value);
    }
    else if (dynamic_cast<VellacornKnob*>(&c) || dynamic_cast<VellacornSlider*>(&c))
    {
      // Drawn enabled and then disabled, and its flag put back, so later rows still see the group
      // state the layout set.
      const bool disabled = c.IsDisabled();
      for (bool d : {false, true})
      {
        c.SetDisabled(d);
        Draw(family);
      }
      c.SetDisabled(disabled);
    }
    else if (dynamic_cast<VellacornTriggerButton*>(&c))
    {
      Draw(family);
      // (850, 425) is the centre of the trigger's rectangle, 830 to 870 by 405 to 445; pressing it
      // there with the left button produces the pressed picture, and the release afterwards
      // returns it to rest.
      c.OnMouseDown(850, 425, IMouseMod(true));
      Draw(family);
      c.OnMouseUp(850, 425, IMouseMod(true));
    }
    else
      Draw(family);

    // Turns each draw call into row fields: pictures with their tint, bitmaps with their weight,
    // texts with size and colour, and every other call adding its colour.
    for (size_t i = 0; i < recorder.calls.size(); ++i)
    {
      const DrawCall& call = recorder.calls[i];
      switch (call.op)
      {
      case DrawCall::Op::SVG:
      case DrawCall::Op::RotatedSVG:
        // A missing tint counts as untinted, just as a picture drawn without one.
        row.art.push_back({call.name, TintOf(i < recorder.tints.size() ? recorder.tints[i] : std::nullopt)});
        break;
      case DrawCall::Op::Bitmap:
        row.art.push_back({call.name, Tint::kNone});
        // Each bitmap overwrites the weight, so the row keeps the weight of the last one drawn.
        row.weight = call.weight;
        break;
      case DrawCall::Op::Text:
        // Every text must be set in this font; the failure names the text.
        EXPECT_EQ(call.text.font, "Nunito") << call.name;
        row.texts.push_back({call.name, call.text.size, call.text.fgColor});
        break;
      default:
        // Each colour is kept once, in order of first use, so repeated fills of the same colour do
        // not change the row.
        if (std::find(row.colours.begin(), row.colours.end(), call.color) == row.colours.end())
          row.colours.push_back(call.color);
      }
    }
    return row;
  }

private:
  // Hidden members are skipped, so the hidden popup draws nothing and its row has no texts, art or
  // colours.
  void Draw(const std::vector<IControl*>& family)
  {
    for (IControl* member : family)
      if (!member->IsHidden()) member->Draw(g);
  }

  // Only exact matches with the two layout colours count; any other tint reads as kNone.
  static Tint TintOf(const std::optional<IColor>& tint)
  {
    if (!tint) return Tint::kNone;
    if (*tint == IColor::FromRGB(0x000000)) return Tint::kBlack;
    if (*tint == IColor::FromRGB(0xF0F0F0)) return Tint::kLight;
    return Tint::kNone;
  }

  IGraphics& g;
  TintRecorder recorder;
};

// One build of the editor: its install function, whether it shows the trademark caption, the
// scheme index it is opened with, and the background file and scheme name that scheme should give.
struct Deliverable
{
  const char* name;
  void (*install)(VellacornQuillon&);
  bool trademark;
  int scheme;
  const char* background;
  const char* schemeName;
};

// Lets gtest name the parameter in messages by its deliverable name instead of a byte dump.
void PrintTo(const Deliverable& d, std::ostream* os)
{
  *os << d.name;
}

class LayoutRows : public ::testing::TestWithParam<Deliverable>
{
};

TEST_P(LayoutRows, EveryRowIsTheControlItsTableGives)
{
  const Deliverable& d = GetParam();
  VellacornQuillon plug{iplug::InstanceInfo{}};
  // Set before install and CreateUI, because the layout picks the background and scheme name from
  // it.
  plug.colorSchemeIndex = d.scheme;
  // Every section switched on, so that every name and icon shows and no dash stands in for a selector.
  for (int p : {kParamClickOnOff, kParamVovelOnOff, kParamRingOnOff, kParamResonanceOnOff, kParamRingModOnOff,
                kParamFilterOnOff, kParamDriveOnOff})
    plug.GetParam(p)->Set(1.0);
  // Note-in off keeps the pitch knob enabled, so its row expects no disabled flag.
  plug.GetParam(kParamNoteIn)->Set(0.0);
  d.install(plug);
  // CreateUI builds the editor through the installed function; the cast is checked because
  // everything below reads an IGraphics.
  auto* g = dynamic_cast<IGraphics*>(plug.CreateUI());
  ASSERT_NE(g, nullptr);

  const std::vector<Row> expected = ExpectedRows(d.trademark, d.background, d.schemeName);
  {
    LayoutReader reader(*g);
    int at = 0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
      ASSERT_LT(at, g->NControls()) << "row " << i << " missing: " << Describe(expected[i]);
      Row row = reader.Read(at);
      Row want = expected[i];
      // Where a text is expected as "*", whatever the control actually shows is accepted, and only
      // its size and colour are compared.
      for (size_t t = 0; t < want.texts.size() && t < row.texts.size(); ++t)
        if (want.texts[t].str == "*") row.texts[t].str = "*";
      EXPECT_EQ(Describe(row), Describe(want)) << "row " << i;
    }
    // Fails if the layout attached controls that no row describes.
    EXPECT_EQ(at, g->NControls()) << "controls after the last row";
  }

  // The corner resizer is checked here because no row covers it: 20 by 20 in the bottom right
  // corner of the 1100 by 640 editor.
  ICornerResizerControl* resizer = g->GetCornerResizer();
  ASSERT_NE(resizer, nullptr);
  EXPECT_EQ(resizer->GetRECT(), IRECT(1080, 620, 1100, 640));
  plug.CloseWindow();
}

// The program opens with scheme 1 and no trademark; the module opens with scheme 5 and shows the
// trademark; their names become the test names.
INSTANTIATE_TEST_SUITE_P(BothDeliverables, LayoutRows,
                         ::testing::Values(Deliverable{"Program", &InstallEditor, false, 1,
                                                       "colorscheme_lime_bg.svg", "grass"},
                                           Deliverable{"Vst3Module", &InstallVst3Editor, true, 5,
                                                       "colorscheme_tequila_sunrise_bg.svg", "coral"}),
                         [](const ::testing::TestParamInfo<Deliverable>& info) { return info.param.name; });
} // namespace
