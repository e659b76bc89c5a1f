// The instrument's knob, slider and panel: what they draw at given values and how gestures move them.
#include "IGraphics.h"
#include "RecordingBackend.h"
#include "TestDelegate.h"
#include "VellacornKnob.h"
#include "VellacornPanel.h"
#include "VellacornSlider.h"

#include <gtest/gtest.h>

using namespace iplug::igraphics;

namespace
{

// Builds named artwork of the given size, made of one black rectangle, so a draw call can be
// matched to its artwork by name.
ISVG Artwork(const char* name, int w, int h)
{
  const std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(w) +
                           "' height='" + std::to_string(h) + "'><rect width='" + std::to_string(w) +
                           "' height='" + std::to_string(h) + "' fill='#000'/></svg>";
  return ISVG::FromText(text, name);
}

class ControlsFixture : public ::testing::Test
{
protected:
  TestDelegate delegate{4};
  IGraphics g{&delegate, 1100, 640};
  RecordingBackend recorder;

  void SetUp() override { g.SetBackend(&recorder); }
  // Clears the recorder before drawing just this control, so the returned list holds only its
  // calls; the reference stays valid until the recorder changes again.
  const std::vector<DrawCall>& DrawOnly(IControl& c)
  {
    recorder.calls.clear();
    c.Draw(g);
    return recorder.calls;
  }
};

// From the cases, the angle is -135 + 270 × value, so 0.25 gives -67.5. The artwork is drawn at
// the bounds' 40-unit size about the centre (90, 490), not at its own 80 units.
TEST_F(ControlsFixture, KnobArtworkTurnsWithTheValueAboutTheCentreOfItsBounds)
{
  auto* knob = static_cast<VellacornKnob*>(g.AttachControl(
      new VellacornKnob({70, 470, 110, 510}, Artwork("on", 80, 80), Artwork("off", 80, 80), 1)));
  struct Case
  {
    double value, angle;
  } cases[] = {{0.0, -135.0}, {0.5, 0.0}, {1.0, 135.0}, {0.25, -67.5}};
  for (const Case& c : cases)
  {
    knob->SetValue(c.value);
    const auto& calls = DrawOnly(*knob);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, DrawCall::Op::RotatedSVG);
    EXPECT_EQ(calls[0].name, "on");
    EXPECT_DOUBLE_EQ(calls[0].angle, c.angle) << c.value;
    EXPECT_FLOAT_EQ(calls[0].cx, 90.f);
    EXPECT_FLOAT_EQ(calls[0].cy, 490.f);
    EXPECT_FLOAT_EQ(calls[0].width, 40.f);
    EXPECT_FLOAT_EQ(calls[0].height, 40.f);
    EXPECT_TRUE(calls[0].hasBlend);
  }
}

// With blend weight 1 the off artwork is drawn plainly in the bounds. None of the press, drag,
// release or wheel events changes the value or reaches the delegate.
TEST_F(ControlsFixture, DisabledKnobShowsItsOffArtworkUnturnedAndIgnoresTheMouse)
{
  auto* knob = g.AttachControl(
      new VellacornKnob({70, 470, 110, 510}, Artwork("on", 80, 80), Artwork("off", 80, 80), 1));
  knob->SetValue(0.8);
  knob->SetDisabled(true);
  EXPECT_FLOAT_EQ(knob->GetBlend().weight, 1.f);
  const auto& calls = DrawOnly(*knob);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].op, DrawCall::Op::SVG);
  EXPECT_EQ(calls[0].name, "off");
  EXPECT_EQ(calls[0].bounds, (IRECT{70, 470, 110, 510}));

  g.OnMouseDown(90, 490, IMouseMod(true));
  g.OnMouseDrag(90, 450, 0, -40, IMouseMod(true));
  g.OnMouseUp(90, 450, IMouseMod(true));
  g.OnMouseWheel(90, 490, IMouseMod(), 3);
  EXPECT_DOUBLE_EQ(knob->GetValue(), 0.8);
  EXPECT_TRUE(delegate.road.empty());
}

// A drag by the knob's 40-unit height changes the value by 0.25, and Ctrl or Shift cuts that to a
// tenth. For example, 0.9 dragged up 80 units would reach 1.4, so it is held at 1.
TEST_F(ControlsFixture, KnobGesturesMoveTheParameter)
{
  const IRECT r{70, 470, 110, 510}; // 40 units high
  struct Case
  {
    const char* what;
    double start;
    float dY;
    IMouseMod mod;
    double expected;
  } drags[] = {
      {"up by the knob's height", 0.5, -40.f, IMouseMod(true), 0.75},
      {"down by the knob's height", 0.5, 40.f, IMouseMod(true), 0.25},
      {"fine with Ctrl", 0.5, -40.f, IMouseMod(true, false, false, true), 0.525},
      {"fine with Shift", 0.5, -40.f, IMouseMod(true, false, true, false), 0.525},
      {"clamped at 1", 0.9, -80.f, IMouseMod(true), 1.0},
      {"clamped at 0", 0.1, 80.f, IMouseMod(true), 0.0},
  };
  for (const Case& c : drags)
  {
    // A fresh knob for each case keeps earlier cases' controls and values from catching the press.
    g.RemoveAllControls();
    auto* knob = g.AttachControl(new VellacornKnob(r, {}, {}, 2));
    knob->SetValue(c.start);
    delegate.road.clear();
    g.OnMouseDown(90, 490, c.mod);
    EXPECT_TRUE(g.IsCursorHidden()) << c.what;
    // Two events of half the distance each: the drag accumulates.
    g.OnMouseDrag(90, 490 + c.dY / 2, 0, c.dY / 2, c.mod);
    g.OnMouseDrag(90, 490 + c.dY, 0, c.dY / 2, c.mod);
    g.OnMouseUp(90, 490 + c.dY, c.mod);
    EXPECT_FALSE(g.IsCursorHidden()) << c.what;
    EXPECT_NEAR(knob->GetValue(), c.expected, 1e-9) << c.what;
    EXPECT_NEAR(delegate.Value(2), c.expected, 1e-9) << c.what;
    // One gesture is wrapped in a single begin and end on the road, however many drag events it
    // spans.
    EXPECT_EQ(delegate.road.front(), "begin 2");
    EXPECT_EQ(delegate.road.back(), "end 2");
  }

  // One wheel unit moves the value 0.01, and Ctrl or Shift makes that 0.001: -2 units with Shift
  // gives 0.5 - 0.002 = 0.498.
  struct Wheel
  {
    const char* what;
    float d;
    IMouseMod mod;
    double expected;
  } wheels[] = {
      {"one unit", 1.f, IMouseMod(), 0.51},
      {"three units down", -3.f, IMouseMod(), 0.47},
      {"fine with Ctrl", 1.f, IMouseMod(false, false, false, true), 0.501},
      {"fine with Shift", -2.f, IMouseMod(false, false, true, false), 0.498},
  };
  for (const Wheel& w : wheels)
  {
    g.RemoveAllControls();
    auto* knob = g.AttachControl(new VellacornKnob(r, {}, {}, 2));
    knob->SetValue(0.5);
    g.OnMouseWheel(90, 490, w.mod, w.d);
    EXPECT_NEAR(knob->GetValue(), w.expected, 1e-9) << w.what;
    EXPECT_NEAR(delegate.Value(2), w.expected, 1e-9) << w.what;
  }
}

TEST_F(ControlsFixture, DoubleClickSetsTheDefault)
{
  auto* knob = g.AttachControl(new VellacornKnob({70, 470, 110, 510}, {}, {}, 3));
  knob->SetValue(0.9);
  delegate.road.clear();
  g.OnMouseDblClick(90, 490, IMouseMod(true));
  EXPECT_DOUBLE_EQ(knob->GetValue(), 0.5);
  EXPECT_DOUBLE_EQ(delegate.Value(3), 0.5);
  // A double click reaches the delegate as one begin, set and end.
  EXPECT_EQ(delegate.road, (std::vector<std::string>{"begin 3", "set 3", "end 3"}));

  auto* slider = g.AttachControl(new VellacornSlider({20, 200, 60, 320}, Artwork("handle", 80, 40),
                                                     Artwork("track", 80, 240), {}, COLOR_BLACK, 1, 4.0));
  slider->SetValue(0.1);
  // A press at y 300 on this slider's travel (220 to 320) would set (320 - 300) / 100 = 0.2, so
  // 0.5 shows the double click sets the default instead of jumping to the pointer.
  g.OnMouseDblClick(40, 300, IMouseMod(true));
  EXPECT_DOUBLE_EQ(slider->GetValue(), 0.5);
}

class SliderFixture : public ControlsFixture
{
protected:
  VellacornSlider* slider = nullptr;
  void SetUp() override
  {
    ControlsFixture::SetUp();
    // The click volume slider of the layout: 40 by 120 units, artwork 80 by 240 (track) and 80 by 40
    // (handle).
    slider = static_cast<VellacornSlider*>(g.AttachControl(
        new VellacornSlider({20, 470, 60, 590}, Artwork("handle", 80, 40), Artwork("track", 80, 240),
                            Artwork("off", 80, 240), COLOR_BLACK, 1, 4.0)));
  }
};

// The 80 by 240 track is scaled to the 120-unit height, so it is 40 wide, and the handle becomes
// 40 by 20 at the top. The travel is the track below the handle's height, from 490 to 590. In the
// 100-wide box the 40-wide track is centred at (100 - 40) / 2 = 30.
TEST_F(SliderFixture, GeometryFollowsTheTrackArtworkScaledToTheHeight)
{
  EXPECT_EQ(slider->GetTrackRect(), (IRECT{20, 470, 60, 590}));
  EXPECT_EQ(slider->GetHandleRect(), (IRECT{20, 470, 60, 490}));
  EXPECT_EQ(slider->GetTravelBounds(), (IRECT{20, 490, 60, 590}));

  // A wider box keeps the track's aspect ratio, centred.
  auto* wide = static_cast<VellacornSlider*>(g.AttachControl(new VellacornSlider(
      {0, 0, 100, 120}, Artwork("h", 80, 40), Artwork("t", 80, 240), {}, COLOR_BLACK, 2, 4.0)));
  EXPECT_EQ(wide->GetTrackRect(), (IRECT{30, 0, 70, 120}));
}

// The handle's top is 570 - 100 × value, and the bar starts 10 below it, at the handle's middle.
// The bar is inset 8 units at each side and ends at 582.5. The track artwork is drawn last, over
// both.
TEST_F(SliderFixture, BarHandleAndTrackAtTheEndsOfTheRange)
{
  struct Case
  {
    double value;
    IRECT bar, handle;
  } cases[] = {
      {1.0, {28, 480, 52, 582.5f}, {20, 470, 60, 490}},
      {0.0, {28, 580, 52, 582.5f}, {20, 570, 60, 590}},
      {0.5, {28, 530, 52, 582.5f}, {20, 520, 60, 540}},
  };
  for (const Case& c : cases)
  {
    slider->SetValue(c.value);
    const auto& calls = DrawOnly(*slider);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].op, DrawCall::Op::FillRect);
    EXPECT_EQ(calls[0].bounds, c.bar) << c.value;
    EXPECT_EQ(calls[0].color, COLOR_BLACK);
    EXPECT_FALSE(calls[0].hasBlend); // full opacity
    EXPECT_EQ(calls[1].name, "handle");
    EXPECT_EQ(calls[1].bounds, c.handle) << c.value;
    EXPECT_EQ(calls[2].name, "track");
    EXPECT_EQ(calls[2].bounds, (IRECT{20, 470, 60, 590}));
  }
}

TEST_F(SliderFixture, DisabledSliderDrawsOnlyItsOffArtworkOverTheTrack)
{
  slider->SetValue(0.3);
  slider->SetDisabled(true);
  const auto& calls = DrawOnly(*slider);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "off");
  EXPECT_EQ(calls[0].bounds, slider->GetTrackRect());
}

// A press sets (590 - y) / 100, with the pointer held inside the travel: 515 gives 0.75 and 475 is
// held at 490, giving 1. The delegate gets the same value.
TEST_F(SliderFixture, APressJumpsToThePointerThenDragsAreGeared)
{
  struct Case
  {
    float y;
    double atPress;
  } presses[] = {
      {490.f, 1.0}, {589.f, 0.01}, {540.f, 0.5}, {475.f, 1.0}, {515.0f, 0.75}, {512.3456f, 0.777},
  };
  for (const Case& c : presses)
  {
    g.OnMouseDown(40, c.y, IMouseMod(true));
    EXPECT_NEAR(slider->GetValue(), c.atPress, 1e-12) << c.y;
    EXPECT_NEAR(delegate.Value(1), c.atPress, 1e-12) << c.y;
    g.OnMouseUp(40, c.y, IMouseMod(true));
  }
  // Above the travel (on the handle at the top) the pointer is held at the travel's top.
  // From 0.5, an upward drag by the travel's height (100 units) adds 0.25; with Ctrl 0.025.
  g.OnMouseDown(40, 540, IMouseMod(true));
  g.OnMouseDrag(40, 440, 0, -100, IMouseMod(true));
  g.OnMouseUp(40, 440, IMouseMod(true));
  EXPECT_NEAR(slider->GetValue(), 0.75, 1e-9);
  // The press at 540 first puts the value back to 0.5, so the fine drag ends at 0.525, not 0.775.
  g.OnMouseDown(40, 540, IMouseMod(true, false, false, true));
  g.OnMouseDrag(40, 440, 0, -100, IMouseMod(true, false, false, true));
  g.OnMouseUp(40, 440, IMouseMod(true));
  EXPECT_NEAR(slider->GetValue(), 0.525, 1e-9);
  // Two wheel units at 0.01 each take 0.525 to 0.545.
  g.OnMouseWheel(40, 540, IMouseMod(), 2);
  EXPECT_NEAR(slider->GetValue(), 0.545, 1e-9);
}

// The panel ignores the mouse and draws one rounded fill of its bounds in the style's foreground
// colour. The radius is the style's roundness, 0 unless set, and its label text is never drawn.
TEST_F(ControlsFixture, PanelFillsItsBoundsInTheForegroundColourAndShowsNoLabel)
{
  const IVStyle style = DEFAULT_STYLE.WithDrawFrame(false).WithDrawShadows(false).WithColor(kFG, COLOR_BLACK);
  auto* square = g.AttachControl(new VellacornPanel({10, 370, 120, 430}, "never shown", style));
  auto* round = g.AttachControl(new VellacornPanel({0, 0, 50, 50}, "", style.WithRoundness(6.f)));
  EXPECT_TRUE(square->GetIgnoreMouse());
  const auto& calls = DrawOnly(*square);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].op, DrawCall::Op::FillRoundRect);
  EXPECT_EQ(calls[0].bounds, (IRECT{10, 370, 120, 430}));
  EXPECT_EQ(calls[0].color, COLOR_BLACK);
  EXPECT_FLOAT_EQ(calls[0].radius, 0.f);
  EXPECT_FLOAT_EQ(calls[0].weight, 1.f);
  const auto& roundCalls = DrawOnly(*round);
  ASSERT_EQ(roundCalls.size(), 1u);
  EXPECT_FLOAT_EQ(roundCalls[0].radius, 6.f);
}

} // namespace
