// The editor side: creation, layout, closing, and the roads of values to the editor from other threads.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "IEditor.h"
#include "test_plug.h"

namespace
{
struct FakeEditor : iplug::IEditor
{
  explicit FakeEditor(std::vector<std::string>* log) : log(log) {}
  ~FakeEditor() override { log->push_back("deleted"); }
  void* OpenWindow(void* parent) override
  {
    log->push_back("open");
    return parent ? parent : this;
  }
  void CloseWindow() override { log->push_back("close"); }
  void SendParamValueFromDelegate(int idx, double value) override { values.push_back({idx, value}); }
  std::vector<std::string>* log;
  std::vector<std::pair<int, double>> values;
};

struct EditorFixture : ::testing::Test
{
  void SetUp() override
  {
    plug.SetEditorFunctions(
        [this]() -> iplug::IEditor*
        {
          made = new FakeEditor(&plug.log);
          return made;
        },
        [this](iplug::IEditor* editor)
        {
          plug.log.push_back("layout");
          layoutSawDelegate = editor->GetDelegate() == &plug;
        });
  }
  // The fake editor logs into the plug-in's log: close it while that log is alive.
  void TearDown() override { plug.CloseWindow(); }
  TestPlug plug;
  FakeEditor* made = nullptr;
  bool layoutSawDelegate = false;
};
} // namespace

TEST_F(EditorFixture, CreateLaysOutOpensThenSendsEveryValue)
{
  // Set before the editor exists, so the value sent for parameter 1 on opening must be 0.3; four
  // values arrive in all, one per parameter, and values[1] is the one for index 1.
  plug.GetParam(1)->Set(0.3);
  int handle = 0;
  EXPECT_EQ(plug.OpenWindow(&handle), &handle);
  EXPECT_TRUE(layoutSawDelegate);
  // Layout runs first and sees the delegate already attached, then the plug-in logs "uiopen", and
  // only then does the editor's own OpenWindow log "open".
  EXPECT_EQ(plug.log, (std::vector<std::string>{"layout", "uiopen", "open"}));
  ASSERT_EQ(made->values.size(), 4u);
  EXPECT_EQ(made->values[1], (std::pair<int, double>{1, 0.3}));
  EXPECT_EQ(plug.GetUI(), made);
  plug.CloseWindow();
  EXPECT_EQ(plug.log, (std::vector<std::string>{"layout", "uiopen", "open", "close", "uiclose", "deleted"}));
  EXPECT_EQ(plug.GetUI(), nullptr);
  plug.CloseWindow(); // nothing open: nothing happens
  EXPECT_EQ(plug.log.size(), 6u);
}

TEST_F(EditorFixture, HeadlessEditorClosesWithoutAWindowAndRelayoutResends)
{
  // CreateUI without OpenWindow gives an editor with no window, so the log below holds no "open"
  // or "close" from the editor, only the plug-in's "uiopen" and "uiclose".
  plug.CreateUI();
  made->values.clear();
  // A second layout logs "layout" again and resends every value, which is why the values were
  // cleared just before.
  plug.RunLayout();
  EXPECT_EQ(made->values.size(), 4u);
  plug.CloseWindow();
  EXPECT_EQ(plug.log, (std::vector<std::string>{"layout", "uiopen", "layout", "uiclose", "deleted"}));
}

TEST_F(EditorFixture, ChangesFromOtherThreadsReachTheEditorOnlyOnTheTimer)
{
  plug.CreateUI();
  made->values.clear();
  std::thread restorer(
      [&]
      {
        EXPECT_FALSE(plug.IsUIThread());
        // Two plain Sets in a row: the editor must only ever see the final value, 1, which arrives
        // normalised as 0.5.
        plug.GetParam(0)->Set(2);
        plug.GetParam(0)->Set(1);
        plug.DeferParamChangeToUI(0, iplug::kSourcePreset);
        plug.DeferParamChangeToUI(0, iplug::kSourcePreset); // merges with the first
        plug.OnStateRestored();                             // off the UI thread: every parameter deferred
      });
  restorer.join();
  // Nothing reaches the editor while the other thread runs; every change waits in the deferred
  // queue.
  EXPECT_TRUE(made->values.empty());
  plug.OnEditorTimer();
  ASSERT_EQ(made->values.size(), 4u);
  EXPECT_EQ(made->values[0], (std::pair<int, double>{0, 0.5}));
  // The two deferrals of parameter 0 merge with the restore's own, leaving four entries, one per
  // parameter, rather than six.
  EXPECT_EQ(plug.uiChanges.size(), 4u);
  made->values.clear();
  // The first timer emptied the queue, so a second one sends nothing.
  plug.OnEditorTimer();
  EXPECT_TRUE(made->values.empty());
}

TEST_F(EditorFixture, HostChangesBeyondTheQueueAreNotLost)
{
  plug.CreateUI();
  made->values.clear();
  std::vector<iplug::HostParamChange> changes;
  // 600 changes alternating between parameters 0 and 1, with offset i and values cycling through
  // tenths.
  for (int i = 0; i < 600; ++i)
    changes.push_back({i % 2, i, (i % 10) / 10.0});
  // No outputs and zero frames: the block only takes in the events.
  plug.ProcessBlock(nullptr, 0, 0, {changes.data(), static_cast<int>(changes.size()), nullptr, 0});
  plug.OnEditorTimer();
  // Every change shows the parameter's latest value; the overflow still reaches the editor.
  ASSERT_GE(made->values.size(), 512u);
  // The last value sent equals the parameter's current normalised value, not one of the older
  // queued ones.
  EXPECT_EQ(made->values.back().second, plug.GetParam(made->values.back().first)->GetNormalized());
  bool sawParam1Latest = false;
  for (const auto& v : made->values)
    sawParam1Latest |= v.first == 1 && v.second == plug.GetParam(1)->GetNormalized();
  EXPECT_TRUE(sawParam1Latest);
}

// Without SetEditorFunctions no editor is ever made, and sending values or running the timer must
// log nothing.
TEST(EditorDelegateTest, NoCreationFunctionMeansNoEditor)
{
  TestPlug plug;
  EXPECT_EQ(plug.CreateUI(), nullptr);
  EXPECT_EQ(plug.OpenWindow(nullptr), nullptr);
  plug.SendParamValueToEditor(0, 0.5);
  plug.OnEditorTimer();
  EXPECT_EQ(plug.log, std::vector<std::string>{});
}
