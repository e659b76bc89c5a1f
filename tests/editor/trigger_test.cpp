// The trigger button: one action per press and per release, its two pictures, and the last received note
// read at the moment each action runs.
#include "IGraphics.h"
#include "RecordingBackend.h"
#include "VellacornQuillon.h"
#include "VellacornTriggerButton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace iplug::igraphics;

namespace
{

// Builds a 40 by 40 black square from inline SVG text under the given name. The two pictures
// differ only by that name, which is what Drawn reports.
ISVG Picture(const char* name)
{
  return ISVG::FromText("<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'>"
                        "<rect width='40' height='40' fill='#000'/></svg>",
                        name);
}

// The button's rectangle. The point (850, 425) used by the tests is its centre, and (10, 10) lies
// outside it.
constexpr IRECT kBounds{830, 405, 870, 445};

class TriggerFixture : public ::testing::Test
{
protected:
  VellacornQuillon plugin{iplug::InstanceInfo{}};
  IGraphics g{&plugin, 1100, 640};
  RecordingBackend recorder;
  std::vector<std::string> events;
  VellacornTriggerButton* button = nullptr;

  void SetUp() override
  {
    g.SetBackend(&recorder);
    // Like the layout's actions, but recording the note each one would play or stop.
    auto press = [this](IControl* c)
    {
      // The note is read when the action runs, not when the button is built. A MIDI note that
      // arrives between press and release therefore changes what the release reports.
      const auto nv = plugin.GetLastNoteAndVelocity();
      // The suffix " control" is added only when the action receives a control pointer. No
      // expected event carries it, so the tests expect the button to pass null.
      events.push_back("on " + std::to_string(nv.note) + " " + std::to_string(uint8_t(nv.velocity)) +
                       (c ? " control" : ""));
    };
    auto release = [this](IControl* c)
    { events.push_back("off " + std::to_string(plugin.GetLastNote()) + (c ? " control" : "")); };
    // The first picture is the pressed one and the second the released one; the press action comes
    // before the release action.
    button = static_cast<VellacornTriggerButton*>(g.AttachControl(
        new VellacornTriggerButton(kBounds, press, release, Picture("drum_on"), Picture("drum_off"))));
  }
  // Returns the name of the single picture the button drew, or "?" if the draw made anything other
  // than one SVG call. It also checks that the picture fills the button's bounds without blending.
  std::string Drawn()
  {
    // Drops earlier calls so that only this draw is counted.
    recorder.calls.clear();
    button->Draw(g);
    if (recorder.calls.size() != 1 || recorder.calls[0].op != DrawCall::Op::SVG) return "?";
    EXPECT_EQ(recorder.calls[0].bounds, kBounds);
    EXPECT_FALSE(recorder.calls[0].hasBlend);
    return recorder.calls[0].name;
  }
};

TEST_F(TriggerFixture, PressPlaysAndReleaseStopsTheDefaultNoteWithTheirPictures)
{
  EXPECT_EQ(Drawn(), "drum_off");
  g.OnMouseDown(850, 425, IMouseMod(true));
  EXPECT_TRUE(button->IsPressed());
  EXPECT_EQ(Drawn(), "drum_on");
  // The release reaches the pressed button wherever the pointer went.
  g.OnMouseUp(10, 10, IMouseMod(true));
  EXPECT_FALSE(button->IsPressed());
  EXPECT_EQ(Drawn(), "drum_off");
  // No MIDI has arrived yet, so both actions read the default note 30, and the press reads
  // velocity 100.
  EXPECT_EQ(events, (std::vector<std::string>{"on 30 100", "off 30"}));
}

TEST_F(TriggerFixture, ActionsReadTheLastMidiNoteWhenTheyRun)
{
  // Status 0x90 is a MIDI note-on: note 64 at velocity 90.
  plugin.HandleMidiMessage({0, 0x90, 64, 90});
  g.OnMouseDown(850, 425, IMouseMod(true));
  plugin.HandleMidiMessage({0, 0x90, 70, 10}); // arrives between press and release
  g.OnMouseUp(850, 425, IMouseMod(true));
  // The press read 64/90 and the release read 70, the last note at the time of release.
  EXPECT_EQ(events, (std::vector<std::string>{"on 64 90", "off 70"}));
}

TEST_F(TriggerFixture, AnyMouseButtonPressesAndADoubleClickPlaysTwice)
{
  // A press made with the second modifier flag instead of the first still plays.
  g.OnMouseDown(850, 425, IMouseMod(false, true));
  g.OnMouseUp(850, 425, IMouseMod(false, true));
  g.OnMouseDown(850, 425, IMouseMod(true));
  g.OnMouseUp(850, 425, IMouseMod(true));
  // The double click counts as a press of its own, so the three presses give three on/off pairs.
  g.OnMouseDblClick(850, 425, IMouseMod(true));
  g.OnMouseUp(850, 425, IMouseMod(true));
  EXPECT_EQ(events,
            (std::vector<std::string>{"on 30 100", "off 30", "on 30 100", "off 30", "on 30 100", "off 30"}));
}

} // namespace
