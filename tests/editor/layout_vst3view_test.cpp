// The VST3 editor view over the instrument's editor, without a display: what a host learns before attaching.
#include <gtest/gtest.h>

#include <memory>

#include "EditorInstall.h"
#include "EditorLayout.h"
#include "IGraphics.h"
#include "IPlugVST3.h"
#include "VellacornQuillon.h"
#include "Vst3EditorView.h"

namespace
{
// Builds the plug-in and installs the VST3 editor on it while this test still owns it. The wrapper
// then takes ownership, and plug stays a raw pointer that is valid as long as the wrapper lives.
struct ViewFixture : ::testing::Test
{
  void SetUp() override
  {
    auto plugin = std::make_unique<VellacornQuillon>(iplug::InstanceInfo{});
    plug = plugin.get();
    // This must come before the move on the next line, because after std::move the unique_ptr is
    // empty and only plug still reaches the object.
    InstallVst3Editor(*plug);
    wrapper = new iplug::IPlugVST3(std::move(plugin));
  }
  // The wrapper is made with new and is never deleted; this release drops the reference it started
  // with.
  void TearDown() override { wrapper->release(); }

  VellacornQuillon* plug = nullptr;
  iplug::IPlugVST3* wrapper = nullptr;
};

TEST_F(ViewFixture, OnlyTheEditorViewIsMadeAndItEmbedsInX11Only)
{
  // Only the name "editor" yields a view: an unknown name and a null name both give nullptr.
  EXPECT_EQ(wrapper->createView("other"), nullptr);
  EXPECT_EQ(wrapper->createView(nullptr), nullptr);
  vst3::IPlugView* view = wrapper->createView("editor");
  ASSERT_NE(view, nullptr);
  // X11 embedding is the only platform type accepted, and a null type string is refused like any
  // other.
  const std::pair<const char*, vst3::tresult> types[] = {{"X11EmbedWindowID", vst3::kResultTrue},
                                                         {"HWND", vst3::kResultFalse},
                                                         {"NSView", vst3::kResultFalse},
                                                         {nullptr, vst3::kResultFalse}};
  for (const auto& [type, expected] : types)
    EXPECT_EQ(view->isPlatformTypeSupported(type), expected);
  // No parent window: nothing is opened and no editor is left behind.
  EXPECT_EQ(view->attached(nullptr, "X11EmbedWindowID"), vst3::kResultFalse);
  // Nothing was attached, so removal has nothing to undo and reports false.
  EXPECT_EQ(view->removed(), vst3::kResultFalse);
  view->release();
  EXPECT_EQ(plug->editor, nullptr);
}

TEST_F(ViewFixture, ReportsTheLaidOutEditorsSizeWithTheTrademarkCaption)
{
  vst3::IPlugView* view = wrapper->createView("editor");
  ASSERT_NE(view, nullptr);
  vst3::ViewRect size{};
  ASSERT_EQ(view->getSize(&size), vst3::kResultOk);
  // 880 x 512 is the size reported to the host. The caption rect checked below lies outside it, so
  // control rects are in the layout's own coordinates.
  EXPECT_EQ(size.right - size.left, 880);
  EXPECT_EQ(size.bottom - size.top, 512);
  // The asked rect is overwritten with the fixed size rather than refused, and canResize confirms
  // the view never resizes.
  vst3::ViewRect asked{0, 0, 300, 200};
  EXPECT_EQ(view->checkSizeConstraint(&asked), vst3::kResultOk);
  EXPECT_EQ(asked.right, 880);
  EXPECT_EQ(asked.bottom, 512);
  EXPECT_EQ(view->canResize(), vst3::kResultFalse);

  // getSize has left a built UI on the plug-in, which this lookup relies on. CloseWindow below
  // tears that UI down before the view is released.
  auto* g = dynamic_cast<iplug::igraphics::IGraphics*>(plug->GetUI());
  ASSERT_NE(g, nullptr);
  bool caption = false;
  for (int i = 0; i < g->NControls(); ++i)
  {
    const auto& r = g->GetControl(i)->GetRECT();
    caption |= r.L == 790.f && r.T == 630.f && r.R == 1090.f && r.B == 640.f;
  }
  EXPECT_TRUE(caption);
  plug->CloseWindow();
  view->release();
}

TEST_F(ViewFixture, TheViewAnswersForItsThreeInterfacesAndKeepsTheControllerAlive)
{
  vst3::IPlugView* view = wrapper->createView("editor");
  ASSERT_NE(view, nullptr);
  void* obj = nullptr;
  // Each successful queryInterface adds a reference, so each returned object is released at once.
  for (const vst3::Iid* iid :
       {&vst3::FUnknown::iid, &vst3::IPlugView::iid, &vst3::IEventHandler::iid, &vst3::ITimerHandler::iid})
  {
    ASSERT_EQ(view->queryInterface(iid->bytes, &obj), vst3::kResultOk);
    static_cast<vst3::FUnknown*>(obj)->release();
  }
  // On failure the out pointer is reset to nullptr rather than left holding the last interface.
  EXPECT_EQ(view->queryInterface(vst3::IRunLoop::iid.bytes, &obj), vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // The host may release the controller first; the view still holds it.
  wrapper->addRef();
  EXPECT_EQ(wrapper->release(), 2u);
  view->release();
}
} // namespace
