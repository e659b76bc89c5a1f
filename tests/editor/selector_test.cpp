// The value selector: its children, its wrapping steps through an enumeration, its edits and its disabled
// look, on the instrument's own parameters.
#include "IGraphics.h"
#include "IParam.h"
#include "VellacornQuillon.h"
#include "VellacornSelector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace iplug::igraphics;

namespace
{

// The image content does not matter to these tests; only the bounds given to the selector place
// the arrows.
ISVG Arrow(const char* name)
{
  return ISVG::FromText("<svg xmlns='http://www.w3.org/2000/svg' width='40' height='80'>"
                        "<rect width='40' height='80' fill='#000'/></svg>",
                        name);
}

// The plug-in with a record of the edits the editor drives.
class RecordingPlugin : public VellacornQuillon
{
public:
  RecordingPlugin() : VellacornQuillon(iplug::InstanceInfo{}) {}
  // Each override records its call, then forwards it to the base class, so the parameter still
  // changes. road keeps the order of gesture and set calls.
  void BeginParamGestureFromEditor(int i) override
  {
    road.push_back("begin " + std::to_string(i));
    VellacornQuillon::BeginParamGestureFromEditor(i);
  }
  void EndParamGestureFromEditor(int i) override
  {
    road.push_back("end " + std::to_string(i));
    VellacornQuillon::EndParamGestureFromEditor(i);
  }
  void SetParamFromEditor(int i, double v) override
  {
    road.push_back("set " + std::to_string(i));
    VellacornQuillon::SetParamFromEditor(i, v);
  }
  std::vector<std::string> road;
};

// Each arrow is 10 wide at one end of kBounds. Click hits their centres, (35, 70) and (255, 70).
constexpr IRECT kBounds{30, 60, 260, 80};
constexpr IRECT kLeftArrow{30, 60, 40, 80};
constexpr IRECT kRightArrow{250, 60, 260, 80};

class SelectorFixture : public ::testing::Test
{
protected:
  RecordingPlugin plugin;
  // An editor with no window; mouse events are fed to it directly.
  IGraphics g{&plugin, 1100, 640};

  // Attach appends the selector and its four children. It then sends the parameter's current
  // value, so the label starts out showing it.
  VellacornSelector* Attach(int paramIdx, int items, const IRECT& bounds = kBounds)
  {
    auto* s = new VellacornSelector(bounds, Arrow("left"), Arrow("right"), &plugin, paramIdx, items, " ",
                                    DEFAULT_STYLE, false);
    g.AttachControl(s);
    // The editor opening: the framework hands the new control its parameter's value.
    g.SendParamValueFromDelegate(paramIdx, plugin.GetParam(paramIdx)->GetNormalized());
    return s;
  }
  // The plug-in's value reaching the editor, as when the window opens or a preset is recalled.
  void SetFromPlugin(int paramIdx, double plain)
  {
    // Set takes the plain item number; the editor is told the normalised form of that value.
    plugin.GetParam(paramIdx)->Set(plain);
    g.SendParamValueFromDelegate(paramIdx, plugin.GetParam(paramIdx)->GetNormalized());
  }
  double Plain(int paramIdx) const { return plugin.GetParam(paramIdx)->Value(); }
  // A full click is a down followed by an up at the rect's centre.
  void Click(const IRECT& r)
  {
    g.OnMouseDown(r.MW(), r.MH(), IMouseMod(true));
    g.OnMouseUp(r.MW(), r.MH(), IMouseMod(true));
  }
  // The item is passed as a plain value, so the text is exactly the name the parameter shows for
  // that item.
  std::string Text(int paramIdx, int item) const
  {
    return plugin.GetParam(paramIdx)->GetDisplayText(double(item));
  }
};

TEST_F(SelectorFixture, AttachesArrowsDashAndNameRightAfterItselfWithTheLayoutsGeometry)
{
  const int before = g.NControls();
  VellacornSelector* s = Attach(kParamMetalType, 6);
  ASSERT_EQ(g.NControls(), before + 5);
  EXPECT_EQ(g.GetControl(before), s);
  EXPECT_EQ(g.GetControl(before + 1), s->GetLeftButton());
  EXPECT_EQ(g.GetControl(before + 2), s->GetRightButton());
  EXPECT_EQ(g.GetControl(before + 3), s->GetDash());
  EXPECT_EQ(g.GetControl(before + 4), s->GetLabel());
  for (int i = before + 1; i <= before + 4; ++i)
    EXPECT_EQ(g.GetControl(i)->GetTag(), kNoTag);

  EXPECT_EQ(s->GetLeftButton()->GetRECT(), kLeftArrow);
  EXPECT_EQ(s->GetRightButton()->GetRECT(), kRightArrow);
  // Label and dash are both centred on kBounds: (38+252)/2 = (129+161)/2 = 145 = (30+260)/2.
  // Vertically both are centred on 70.
  EXPECT_EQ(s->GetLabel()->GetRECT(), (IRECT{38, 65, 252, 75}));
  EXPECT_EQ(s->GetDash()->GetRECT(), (IRECT{129, 67, 161, 73}));
  EXPECT_TRUE(s->GetDash()->IsHidden());
  EXPECT_FALSE(s->GetLabel()->IsHidden());
  // The name of the value the parameter holds (the preset "init" chose it).
  EXPECT_EQ(s->GetLabel()->GetStr(), Text(kParamMetalType, int(Plain(kParamMetalType))));
  SetFromPlugin(kParamMetalType, 0);
  EXPECT_EQ(s->GetLabel()->GetStr(), "copper");
}

TEST_F(SelectorFixture, ArrowsStepThroughTheItemsWithWrapAround)
{
  struct Case
  {
    int param, items, from;
    bool right;
    int to;
  } cases[] = {
      {kParamMetalType, 6, 5, true, 0},  {kParamMetalType, 6, 0, false, 5}, {kParamMetalType, 6, 2, true, 3},
      {kParamMetalType, 6, 3, false, 2}, {kParamClickType, 3, 2, true, 0},  {kParamClickType, 3, 0, true, 1},
      {kParamClickType, 3, 0, false, 2}, {kParamVovelType, 4, 3, true, 0},  {kParamNoiseType, 7, 6, true, 0},
      {kParamNoiseType, 7, 0, false, 6}, {kParamVelocity, 6, 4, true, 5},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "param " << c.param << " from " << c.from << (c.right ? " >" : " <"));
    // Clearing the controls each round keeps an earlier selector's arrows from catching the click.
    g.RemoveAllControls();
    VellacornSelector* s = Attach(c.param, c.items);
    SetFromPlugin(c.param, c.from);
    EXPECT_EQ(s->GetLabel()->GetStr(), Text(c.param, c.from));
    Click(c.right ? kRightArrow : kLeftArrow);
    EXPECT_EQ(Plain(c.param), double(c.to));
    EXPECT_EQ(s->GetLabel()->GetStr(), Text(c.param, c.to));
  }
}

TEST_F(SelectorFixture, AFullRoundInEitherDirectionVisitsEveryItemOnceAndReturns)
{
  for (bool right : {true, false})
  {
    g.RemoveAllControls();
    Attach(kParamNoiseType, 7);
    SetFromPlugin(kParamNoiseType, 0);
    // Seven clicks from 0 over seven items must visit each other item once and end on 0 again.
    std::vector<int> seen;
    for (int i = 0; i < 7; ++i)
    {
      Click(right ? kRightArrow : kLeftArrow);
      seen.push_back(int(Plain(kParamNoiseType)));
    }
    const std::vector<int> expected =
        right ? std::vector<int>{1, 2, 3, 4, 5, 6, 0} : std::vector<int>{6, 5, 4, 3, 2, 1, 0};
    EXPECT_EQ(seen, expected) << (right ? "right" : "left");
  }
}

TEST_F(SelectorFixture, WithTwoItemsEitherArrowToggles)
{
  Attach(kParamClickOnOff, 2);
  SetFromPlugin(kParamClickOnOff, 0);
  // With two items, left from 0 wraps to 1, so either arrow flips the value.
  Click(kLeftArrow);
  EXPECT_EQ(Plain(kParamClickOnOff), 1.0);
  Click(kLeftArrow);
  EXPECT_EQ(Plain(kParamClickOnOff), 0.0);
  Click(kRightArrow);
  EXPECT_EQ(Plain(kParamClickOnOff), 1.0);
}

TEST_F(SelectorFixture, EachStepIsOneHostEditAndADoubleClickStepsTwice)
{
  Attach(kParamMetalType, 6);
  SetFromPlugin(kParamMetalType, 1);
  // Clearing drops anything recorded during setup, so only the click's calls are compared.
  plugin.road.clear();
  Click(kRightArrow);
  const std::string p = std::to_string(kParamMetalType);
  EXPECT_EQ(plugin.road, (std::vector<std::string>{"begin " + p, "set " + p, "end " + p}));

  // The earlier click took the value from 1 to 2. This down/up makes it 3, and the double click
  // steps once more to 4.
  g.OnMouseDown(kRightArrow.MW(), kRightArrow.MH(), IMouseMod(true));
  g.OnMouseUp(kRightArrow.MW(), kRightArrow.MH(), IMouseMod(true));
  g.OnMouseDblClick(kRightArrow.MW(), kRightArrow.MH(), IMouseMod(true));
  g.OnMouseUp(kRightArrow.MW(), kRightArrow.MH(), IMouseMod(true));
  EXPECT_EQ(Plain(kParamMetalType), 4.0);
}

TEST_F(SelectorFixture, DisabledShowsTheDashAndTakesNoStepsUntilEnabledAgain)
{
  VellacornSelector* s = Attach(kParamClickType, 3);
  SetFromPlugin(kParamClickType, 1);
  s->SetDisabled(true);
  // Disabling leaves the selector's own flag untouched. Only the children change: the label hides,
  // the dash shows and both arrows are disabled.
  EXPECT_FALSE(s->IsDisabled()); // only the children carry the look
  EXPECT_TRUE(s->GetLabel()->IsHidden());
  EXPECT_FALSE(s->GetDash()->IsHidden());
  EXPECT_TRUE(s->GetLeftButton()->IsDisabled());
  EXPECT_TRUE(s->GetRightButton()->IsDisabled());
  Click(kRightArrow);
  Click(kLeftArrow);
  EXPECT_EQ(Plain(kParamClickType), 1.0);

  // The value changes while disabled. On enabling, the label shows the new value's name rather
  // than the one before disabling.
  SetFromPlugin(kParamClickType, 2); // a preset while disabled
  s->SetDisabled(false);
  EXPECT_FALSE(s->GetLabel()->IsHidden());
  EXPECT_TRUE(s->GetDash()->IsHidden());
  EXPECT_EQ(s->GetLabel()->GetStr(), "fm");
  // Stepping works again: left from 2 gives 1.
  Click(kLeftArrow);
  EXPECT_EQ(Plain(kParamClickType), 1.0);
}

TEST_F(SelectorFixture, ADoubleClickOnTheNameResetsToTheDefaultAndTheNameFollows)
{
  VellacornSelector* s = Attach(kParamVovelType, 4);
  SetFromPlugin(kParamVovelType, 2);
  const double def = plugin.GetParam(kParamVovelType)->GetDefault();
  // The double click lands at kBounds' centre, (145, 70), on the name label.
  g.OnMouseDblClick(kBounds.MW(), kBounds.MH(), IMouseMod(true));
  g.OnMouseUp(kBounds.MW(), kBounds.MH(), IMouseMod(true));
  EXPECT_EQ(Plain(kParamVovelType), def);
  EXPECT_EQ(s->GetLabel()->GetStr(), Text(kParamVovelType, int(def)));
}

TEST_F(SelectorFixture, NameIsEmptyForAValueWithoutText)
{
  // The base frequency is continuous: its values have no item names.
  VellacornSelector* s = Attach(kParamPitch, 3);
  // 0.37 is not an item number, and its display text comes back empty.
  SetFromPlugin(kParamPitch, 0.37);
  EXPECT_EQ(s->GetLabel()->GetStr(), "");
}

TEST_F(SelectorFixture, ChildrenDieWithTheControlList)
{
  Attach(kParamMetalType, 6);
  // Removing all controls takes the selector's four children with it, so nothing is left over.
  g.RemoveAllControls();
  EXPECT_EQ(g.NControls(), 0);
}

} // namespace
