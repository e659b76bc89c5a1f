// The editor toolkit without pixels: control list order and tags, hit testing, mouse capture, deferred tasks
// that remove every control, and the parameter road both ways.
#include "GraphicsLog.h"
#include "IControls.h"
#include "IGraphics.h"
#include "RecordingBackend.h"
#include "TestDelegate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace iplug::igraphics;

namespace
{

// A control that reports what reaches it and draws one rectangle carrying its id in the colour's red.
class ProbeControl : public IControl
{
public:
  // The events vector may be null, in which case Note records nothing.
  ProbeControl(const IRECT& r, int id, std::vector<std::string>* events, int param = kNoParameter)
      : IControl(r, param), id(id), events(events)
  {
  }
  // The id is stored in the red channel so DrawOrder can read it back from each call, which limits
  // ids to 0 through 255.
  void Draw(IGraphics& g) override { g.FillRect(IColor(255, id, 0, 0), mRECT); }
  void OnMouseDown(float, float, const IMouseMod&) override { Note("down"); }
  void OnMouseUp(float, float, const IMouseMod&) override { Note("up"); }
  void OnMouseDrag(float, float, float, float, const IMouseMod&) override { Note("drag"); }
  void OnMouseDblClick(float, float, const IMouseMod&) override { Note("dbl"); }
  void Note(const std::string& what)
  {
    if (events) events->push_back(std::to_string(id) + " " + what);
  }
  int id;
  std::vector<std::string>* events;
};

// A composite that attaches two children of its own when it joins an editor.
class CompositeControl : public ProbeControl
{
public:
  using ProbeControl::ProbeControl;
  // Children get ids id × 10 + 1 and id × 10 + 2, so composite 2 gives 21 and 22. The test shows
  // they are inserted right after their parent, not at the end.
  void OnAttached() override
  {
    GetUI()->AttachControl(new ProbeControl(mRECT, id * 10 + 1, events));
    GetUI()->AttachControl(new ProbeControl(mRECT, id * 10 + 2, events));
  }
};

// Routes graphics log lines into this object for its lifetime and puts back the previous sink when
// destroyed, so one test's capture does not leak into others.
struct LogCapture
{
  std::vector<std::string> lines;
  GraphicsLogSink previous;
  LogCapture()
  {
    previous = SetGraphicsLogSink([this](const std::string& l) { lines.push_back(l); });
  }
  ~LogCapture() { SetGraphicsLogSink(previous); }
};

class EditorFixture : public ::testing::Test
{
protected:
  TestDelegate delegate{4};
  IGraphics g{&delegate, 200, 100};
  RecordingBackend recorder;
  std::vector<std::string> events;

  void SetUp() override { g.SetBackend(&recorder); }

  // Returns null when the editor refuses the control, for example for a tag already in use.
  ProbeControl* Probe(const IRECT& r, int id, int tag = kNoTag, int param = kNoParameter)
  {
    return static_cast<ProbeControl*>(g.AttachControl(new ProbeControl(r, id, &events, param), tag));
  }
  // Clears the recorder, draws the whole editor, and turns each call's red channel back into a
  // probe id, one per drawn probe.
  std::vector<int> DrawOrder()
  {
    recorder.calls.clear();
    g.Draw(g.GetBounds());
    std::vector<int> ids;
    for (const DrawCall& c : recorder.calls)
      ids.push_back(c.color.R);
    return ids;
  }
};

TEST_F(EditorFixture, ChildrenOfACompositeFollowItInAttachAndDrawOrder)
{
  const IRECT r{0, 0, 50, 50};
  Probe(r, 1);
  g.AttachControl(new CompositeControl(r, 2, &events));
  Probe(r, 3);
  ASSERT_EQ(g.NControls(), 5);
  std::vector<int> ids;
  for (int i = 0; i < g.NControls(); ++i)
    ids.push_back(static_cast<ProbeControl*>(g.GetControl(i))->id);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 21, 22, 3}));
  EXPECT_EQ(DrawOrder(), ids);
  // Hit testing runs the other way: the last attached wins.
  EXPECT_EQ(static_cast<ProbeControl*>(g.GetMouseControl(10, 10))->id, 3);
}

// The refused control is neither counted nor findable, and exactly one log line names the clashing
// tag.
TEST_F(EditorFixture, ASecondControlWithATagInUseIsRefusedAndLogged)
{
  LogCapture log;
  IControl* first = Probe({0, 0, 10, 10}, 1, 42);
  IControl* second = g.AttachControl(new ProbeControl({0, 0, 10, 10}, 2, &events), 42);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(g.NControls(), 1);
  EXPECT_EQ(g.GetControlWithTag(42), first);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("42"), std::string::npos);
  // Untagged controls never collide.
  EXPECT_NE(Probe({0, 0, 10, 10}, 3), nullptr);
  EXPECT_NE(Probe({0, 0, 10, 10}, 4), nullptr);
  // kNoTag is never a key for lookup, even with untagged controls present.
  EXPECT_EQ(g.GetControlWithTag(kNoTag), nullptr);
}

// The typed lookup returns null both for a wrong class under a known tag and for an unknown tag.
TEST_F(EditorFixture, LookUpByTagAsAClassChecksTheClass)
{
  g.AttachControl(new IVPanelControl({0, 0, 10, 10}), 7);
  EXPECT_NE(g.GetControlWithTag<IVPanelControl>(7), nullptr);
  EXPECT_EQ(g.GetControlWithTag<IVLabelControl>(7), nullptr);
  EXPECT_EQ(g.GetControlWithTag<IVPanelControl>(8), nullptr);
}

// Any one of hidden, disabled or ignoring the mouse makes the top control transparent to hit
// testing, so the hit falls through to control 1 below it.
TEST_F(EditorFixture, HitTestingSkipsHiddenDisabledAndMouseIgnoringControls)
{
  struct Case
  {
    bool hidden, disabled, ignoreMouse;
    int expected;
  } cases[] = {
      {false, false, false, 2}, {true, false, false, 1}, {false, true, false, 1},
      {false, false, true, 1},  {true, true, true, 1},
  };
  for (const Case& c : cases)
  {
    g.RemoveAllControls();
    Probe({0, 0, 50, 50}, 1);
    ProbeControl* top = Probe({0, 0, 50, 50}, 2);
    top->Hide(c.hidden);
    top->SetDisabled(c.disabled);
    top->SetIgnoreMouse(c.ignoreMouse);
    IControl* hit = g.GetMouseControl(25, 25);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(static_cast<ProbeControl*>(hit)->id, c.expected)
        << "hidden " << c.hidden << " disabled " << c.disabled << " ignore " << c.ignoreMouse;
  }
  // Outside every control nothing is hit; the right and bottom edges belong to the next pixel.
  EXPECT_EQ(g.GetMouseControl(50, 10), nullptr);
  EXPECT_EQ(g.GetMouseControl(150, 90), nullptr);
}

// After the press captures control 1, the drag over control 2 at x 120 still goes to control 1,
// and release ends the capture.
TEST_F(EditorFixture, ThePressedControlKeepsTheMouseUntilRelease)
{
  Probe({0, 0, 50, 50}, 1);
  Probe({100, 0, 150, 50}, 2);
  g.OnMouseDown(10, 10, IMouseMod(true));
  EXPECT_EQ(g.GetCapturedControl(), g.GetControl(0));
  g.OnMouseDrag(120, 10, 110, 0, IMouseMod(true));
  g.OnMouseUp(120, 10, IMouseMod(true));
  EXPECT_EQ(g.GetCapturedControl(), nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"1 down", "1 drag", "1 up"}));
  // A drag with nothing captured goes nowhere.
  g.OnMouseDrag(120, 10, 0, 0, IMouseMod(true));
  EXPECT_EQ(events.size(), 3u);
}

// Removes every control from inside its own press and then keeps using itself, as a colour-scheme step does.
class SelfRemovingControl : public IControl
{
public:
  SelfRemovingControl(const IRECT& r, std::vector<std::string>* events, bool deferred)
      : IControl(r), events(events), deferred(deferred)
  {
  }
  void Draw(IGraphics&) override {}
  // The deferred task captures the editor and the events pointer, not this control, because the
  // control is gone by the time the task runs. The push after removal reads this control's label,
  // so in the immediate case it depends on the editor keeping the pressed control alive until this
  // returns.
  void OnMouseDown(float, float, const IMouseMod&) override
  {
    IGraphics* ui = GetUI();
    if (deferred)
      ui->ScheduleDeferred(
          [ui, ev = events]
          {
            ev->push_back("task");
            ui->RemoveAllControls();
          });
    else
      ui->RemoveAllControls();
    // Touches this control's own storage after the removal.
    events->push_back(label + " done");
  }
  std::vector<std::string>* events;
  bool deferred;
  std::string label = "press";
};

// Hovering first gives the editor a hovered control that the removal must clear. The task runs
// after the press handler returns but still within OnMouseDown, since its entry is already there
// when the call comes back.
TEST_F(EditorFixture, ADeferredTaskThatRemovesEveryControlRunsAfterThePress)
{
  Probe({0, 0, 200, 100}, 1);
  g.AttachControl(new SelfRemovingControl({0, 0, 50, 50}, &events, true));
  g.OnMouseOver(10, 10, IMouseMod());
  g.OnMouseDown(10, 10, IMouseMod(true));
  EXPECT_EQ(events, (std::vector<std::string>{"press done", "task"}));
  EXPECT_EQ(g.NControls(), 0);
  EXPECT_EQ(g.GetCapturedControl(), nullptr);
  EXPECT_EQ(g.GetHoveredControl(), nullptr);
  EXPECT_EQ(g.GetPressedControl(), nullptr);
  // The rest of the gesture finds nothing to deliver to.
  g.OnMouseDrag(20, 20, 10, 10, IMouseMod(true));
  g.OnMouseUp(20, 20, IMouseMod(true));
  g.OnMouseOver(20, 20, IMouseMod());
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(EditorFixture, RemovingEveryControlInsideAPressKeepsThePressedControlAliveUntilItReturns)
{
  g.AttachControl(new SelfRemovingControl({0, 0, 50, 50}, &events, false));
  g.OnMouseDown(10, 10, IMouseMod(true));
  EXPECT_EQ(events, (std::vector<std::string>{"press done"}));
  EXPECT_EQ(g.NControls(), 0);
  EXPECT_EQ(g.GetCapturedControl(), nullptr);
  g.OnMouseUp(10, 10, IMouseMod(true));
}

// A task scheduled outside any event runs at the start of the next Draw, before drawing, so the
// control it removes is never drawn.
TEST_F(EditorFixture, DeferredTasksOutsideEventsRunBeforeTheNextPaint)
{
  Probe({0, 0, 50, 50}, 1);
  bool ran = false;
  g.ScheduleDeferred(
      [&]
      {
        ran = true;
        g.RemoveAllControls();
      });
  EXPECT_FALSE(ran);
  EXPECT_EQ(DrawOrder(), std::vector<int>{});
  EXPECT_TRUE(ran);
}

// While control 1 holds the mouse, a value from the delegate skips it but updates the other
// control on parameter 2. Control 3 is on another parameter and is left alone. After release the
// held control takes the next value.
TEST_F(EditorFixture, TheDelegatesValueSkipsTheControlUnderTheMouse)
{
  ProbeControl* held = Probe({0, 0, 50, 50}, 1, kNoTag, 2);
  ProbeControl* other = Probe({100, 0, 150, 50}, 2, kNoTag, 2);
  ProbeControl* unrelated = Probe({0, 60, 50, 90}, 3, kNoTag, 3);
  g.OnMouseDown(10, 10, IMouseMod(true));
  g.SendParamValueFromDelegate(2, 0.9);
  EXPECT_EQ(held->GetValue(), 0.0);
  EXPECT_EQ(other->GetValue(), 0.9);
  EXPECT_EQ(unrelated->GetValue(), 0.0);
  g.OnMouseUp(10, 10, IMouseMod(true));
  g.SendParamValueFromDelegate(2, 0.8);
  EXPECT_EQ(held->GetValue(), 0.8);
}

// The first Draw clears the controls' initial dirty state, so the later region comes only from
// this edit. The edit goes to the delegate as one begin, set and end with source UI. Control b
// shares parameter 1, so it follows and is marked dirty. The region is the union of a and b: {0,
// 0, 150, 50}.
TEST_F(EditorFixture, AnEditFromTheEditorTakesTheRoadAndOtherViewsFollow)
{
  ProbeControl* a = Probe({0, 0, 50, 50}, 1, kNoTag, 1);
  ProbeControl* b = Probe({100, 0, 150, 50}, 2, kNoTag, 1);
  g.Draw(g.GetBounds());
  g.OnMouseDown(10, 10, IMouseMod(true));
  a->SetValue(0.75);
  a->SetDirty(true);
  g.OnMouseUp(10, 10, IMouseMod(true));
  EXPECT_EQ(delegate.road, (std::vector<std::string>{"begin 1", "set 1", "end 1"}));
  EXPECT_DOUBLE_EQ(delegate.Value(1), 0.75);
  ASSERT_EQ(delegate.heard.size(), 1u);
  EXPECT_EQ(delegate.heard[0].paramIdx, 1);
  EXPECT_EQ(delegate.heard[0].source, iplug::kSourceUI);
  EXPECT_DOUBLE_EQ(b->GetValue(), 0.75);
  EXPECT_TRUE(b->IsDirty());
  IRECT dirty;
  ASSERT_TRUE(g.IsDirty(dirty));
  EXPECT_EQ(dirty, (IRECT{0, 0, 150, 50}));
}

// The editor is made by the delegate's factory, and its setup function attaches a probe on
// parameter 2 with no events list.
TEST(EditorOfADelegate, ChangesFromAnotherThreadReachControlsOnTheTimer)
{
  TestDelegate plug(4);
  ProbeControl* view = nullptr;
  plug.SetEditorFunctions(
      [&plug]() -> iplug::IEditor* { return new IGraphics(&plug, 200, 100); },
      [&view](iplug::IEditor* editor)
      {
        auto* g = dynamic_cast<IGraphics*>(editor);
        view = static_cast<ProbeControl*>(g->AttachControl(new ProbeControl({0, 0, 50, 50}, 1, nullptr, 2)));
      });
  auto* g = dynamic_cast<IGraphics*>(plug.CreateUI());
  ASSERT_NE(g, nullptr);
  RecordingBackend recorder;
  g->SetBackend(&recorder);
  EXPECT_DOUBLE_EQ(view->GetValue(), 0.5); // every value is sent when the editor opens
  g->Draw(g->GetBounds());

  // Sets the value and queues it for the UI from a non-UI thread; joining ensures the queue is
  // filled before the checks.
  std::thread automation(
      [&plug]
      {
        plug.GetParam(2)->Set(0.25);
        plug.DeferParamChangeToUI(2, iplug::kSourceHost);
      });
  automation.join();
  // Nothing reaches a control outside the UI thread's timer.
  EXPECT_DOUBLE_EQ(view->GetValue(), 0.5);
  // Waiting one timer period plus 5 ms makes the timer due, so this OnTimer call delivers the
  // queued value.
  std::this_thread::sleep_for(std::chrono::milliseconds(iplug::kEditorTimerMs + 5));
  g->OnTimer();
  EXPECT_DOUBLE_EQ(view->GetValue(), 0.25);
  IRECT dirty;
  ASSERT_TRUE(g->IsDirty(dirty));
  EXPECT_EQ(dirty, (IRECT{0, 0, 50, 50}));
  // Shown, but not an edit from the editor.
  EXPECT_TRUE(plug.road.empty());
  plug.CloseWindow();
  EXPECT_EQ(plug.GetUI(), nullptr);
}

// The button treats a double click as a second press, so the count is 2. The probe receives only
// the double click itself, with no press before it.
TEST_F(EditorFixture, ADoubleClickIsASecondPressOnlyWhereTheControlAsksForIt)
{
  int presses = 0;
  g.AttachControl(new IVButtonControl({0, 0, 50, 50}, [&](IControl*) { ++presses; }));
  Probe({100, 0, 150, 50}, 2);
  g.OnMouseDown(10, 10, IMouseMod(true));
  g.OnMouseUp(10, 10, IMouseMod(true));
  g.OnMouseDblClick(10, 10, IMouseMod(true));
  g.OnMouseUp(10, 10, IMouseMod(true));
  EXPECT_EQ(presses, 2);
  g.OnMouseDblClick(110, 10, IMouseMod(true));
  EXPECT_EQ(events, (std::vector<std::string>{"2 dbl"}));
}

// Each press flips the two-image switch between 0 and 1 and reaches the delegate, starting from 0.
TEST_F(EditorFixture, ASwitchStepsThroughItsImagesOnEachPressAsAnEdit)
{
  auto* sw = g.AttachControl(new ISVGSwitchControl({0, 0, 20, 10}, {ISVG(), ISVG()}, 1));
  struct Step
  {
    double value;
  } steps[] = {{1.0}, {0.0}, {1.0}};
  for (const Step& step : steps)
  {
    g.OnMouseDown(5, 5, IMouseMod(true));
    g.OnMouseUp(5, 5, IMouseMod(true));
    EXPECT_DOUBLE_EQ(sw->GetValue(), step.value);
    EXPECT_DOUBLE_EQ(delegate.Value(1), step.value);
  }
  // A double click is two presses: back where it was.
  g.OnMouseDblClick(5, 5, IMouseMod(true));
  g.OnMouseUp(5, 5, IMouseMod(true));
  EXPECT_DOUBLE_EQ(sw->GetValue(), 0.0);
  // Four presses, counting the double click, times begin, set and end gives 12.
  EXPECT_EQ(delegate.road.size(), 12u); // begin, set, end per press
}

// A complete Draw leaves nothing dirty. Marking a dirty and hiding b makes the region {0, 0, 10,
// 10} joined with {50, 50, 60, 60}, which is {0, 0, 60, 60}.
TEST_F(EditorFixture, ThePaintRegionIsTheUnionOfDirtyControlsIncludingNewlyHiddenOnes)
{
  ProbeControl* a = Probe({0, 0, 10, 10}, 1);
  ProbeControl* b = Probe({50, 50, 60, 60}, 2);
  Probe({100, 0, 110, 10}, 3);
  g.Draw(g.GetBounds());
  IRECT dirty;
  EXPECT_FALSE(g.IsDirty(dirty));
  a->SetDirty(false);
  b->Hide(true);
  ASSERT_TRUE(g.IsDirty(dirty));
  EXPECT_EQ(dirty, (IRECT{0, 0, 60, 60}));
  // Only controls meeting the region are drawn, and hidden ones never.
  recorder.calls.clear();
  // Control 3 lies outside the region and b is hidden, so only a (red 1) is drawn, and the backend
  // is told the region.
  g.Draw(dirty);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].color.R, 1);
  EXPECT_EQ(recorder.lastRegion, dirty);
}

TEST(IGraphicsScale, DrawScaleStaysBetweenHalfAndTwiceTheCreationScale)
{
  IGraphics g(nullptr, 1100, 640, 60, 1.f);
  struct Case
  {
    float asked, expected;
  } cases[] = {{0.8f, 0.8f}, {0.3f, 0.5f}, {2.5f, 2.f}, {2.f, 2.f}, {0.5f, 0.5f}};
  for (const Case& c : cases)
  {
    g.Resize(1100, 640, c.asked, false);
    EXPECT_FLOAT_EQ(g.GetDrawScale(), c.expected) << c.asked;
  }
  g.Resize(1100, 640, 0.8f, false);
  EXPECT_EQ(g.WindowWidth(), 880);
  EXPECT_EQ(g.WindowHeight(), 512);
}

// The drag coordinates are in layout units, which at scale 0.8 gives 1650 × 0.8 = 1320 window
// pixels, and 1320 / 1100 = 1.2. The huge drag is held at twice the creation scale, and removing
// every control also drops the resizer.
TEST(IGraphicsScale, DraggingTheCornerResizerRescalesFromThePointer)
{
  IGraphics g(nullptr, 1100, 640, 60, 1.f);
  g.Resize(1100, 640, 0.8f, false);
  g.AttachCornerResizer(new ICornerResizerControl(g.GetBounds(), 20), EUIResizerMode::Scale);
  // The resizer sits over everything in the corner and takes the press.
  g.AttachControl(new IVButtonControl({0, 0, 1100, 640}));
  g.OnMouseDown(1095, 635, IMouseMod(true));
  EXPECT_EQ(g.GetCapturedControl(), g.GetCornerResizer());
  // Pointer at 1320 by 768 window pixels: 1.2 times the layout.
  g.OnMouseDrag(1650, 960, 0, 0, IMouseMod(true));
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 1.2f);
  g.OnMouseDrag(10000, 10000, 0, 0, IMouseMod(true));
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 2.f);
  g.OnMouseUp(0, 0, IMouseMod(true));
  g.RemoveAllControls();
  EXPECT_EQ(g.GetCornerResizer(), nullptr);
}

} // namespace

// The background handler gets only presses that no control takes; IMouseMod(false, true) is a
// right press, reported as R. OnKeyDown returns what the key handler returns, here true only with
// C held.
TEST_F(EditorFixture, APressNoControlTakesAndEveryKeyGoToTheHandlersTheHostGave)
{
  Probe({0, 0, 50, 50}, 1);
  std::vector<std::string> seen;
  g.SetBackgroundPressFunc(
      [&](float x, float, const IMouseMod& mod)
      { seen.push_back("background " + std::to_string(int(x)) + (mod.R ? " R" : " L")); });
  g.SetKeyHandlerFunc(
      [&](const IKeyPress& key)
      {
        seen.push_back("key " + key.utf8 + (key.C ? " C" : ""));
        return key.C;
      });
  g.OnMouseDown(10, 10, IMouseMod(false, true)); // taken by the control
  g.OnMouseUp(10, 10, IMouseMod(false, true));
  g.OnMouseDown(120, 10, IMouseMod(false, true));
  g.OnMouseUp(120, 10, IMouseMod(false, true));
  EXPECT_TRUE(g.OnKeyDown(IKeyPress{',', ",", false, true, false}));
  EXPECT_FALSE(g.OnKeyDown(IKeyPress{'a', "a", false, false, false}));
  EXPECT_EQ(seen, (std::vector<std::string>{"background 120 R", "key , C", "key a"}));
}

// With a delegate, the timer is due within one editor period after OnTimer, with a 1 ms margin. An
// editor without one is never due until a deferred task is queued, and running the task makes it
// never due again.
TEST_F(EditorFixture, TheTimerIsDueOnTheDelegatesPeriodAndNeverForAnIdleEditorWithoutOne)
{
  using Clock = std::chrono::steady_clock;
  g.OnTimer();
  const auto due = g.NextTimerDue();
  EXPECT_GT(due, Clock::now());
  EXPECT_LE(due, Clock::now() + std::chrono::milliseconds(iplug::kEditorTimerMs + 1));

  IGraphics alone(nullptr, 200, 100);
  EXPECT_EQ(alone.NextTimerDue(), Clock::time_point::max()) << "nothing to do until an event";
  alone.ScheduleDeferred([] {});
  EXPECT_LE(alone.NextTimerDue(), Clock::now()) << "a deferred task is due at once";
  alone.OnTimer();
  EXPECT_EQ(alone.NextTimerDue(), Clock::time_point::max());
}
