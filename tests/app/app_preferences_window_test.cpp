// The preferences window's own mouse road on a host with fake devices, drawn offscreen (no display), and the
// texts it and the message box fit into their boxes; under a display, the windows' owner.
#include "PreferencesFixture.h"
#include "PreferencesWindow.h"
#include "RecordingBackend.h"
#include "TextFit.h"

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

// Last: Xlib defines macros (Bool, Status) that the framework headers would trip over.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using iplug::PreferenceField;
using vqtest::IndexOf;
using vqtest::Labels;
using vqtest::PreferencesFixture;

TEST_F(PreferencesFixture, TheWindowOpensAListOnAPressAndStepsWithItsArrows)
{
  Start("[audio]\ndriver=jack\n");
  iplug::PreferencesWindow window(*prefs, iplug::AppWindowLook{}, 1.f);
  auto& g = window.Graphics();
  auto click = [&g, &window](float x, float y)
  {
    g.OnMouseDown(x, y, iplug::igraphics::IMouseMod(true));
    g.OnMouseUp(x, y, iplug::igraphics::IMouseMod(true));
    while (window.ChoiceRunning() && !window.FinishChoice())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };

  // A press on the name opens the list below it; a press on an item chooses it.
  const auto driver = iplug::PreferencesWindow::ChoiceBounds(PreferenceField::kDriver);
  click(driver.MW(), driver.MH());
  EXPECT_TRUE(log.Calls().empty()) << "opening the list changes nothing";
  click(driver.MW(), driver.B + 28.f * 1 + 14.f); // the second item: PulseAudio
  EXPECT_EQ(prefs->SelectedLabel(PreferenceField::kDriver), "PulseAudio");
  EXPECT_EQ(FileValues().driver, "pulse");

  // A press beside an open list closes it without a choice.
  click(driver.MW(), driver.MH());
  log.Clear();
  click(2.f, 2.f);
  EXPECT_TRUE(log.Calls().empty());

  // The right arrow steps forward, the left one back, wrapping at the ends.
  const auto size = iplug::PreferencesWindow::ChoiceBounds(PreferenceField::kBufferSize);
  click(size.R - 4.f, size.MH());
  EXPECT_EQ(prefs->SelectedLabel(PreferenceField::kBufferSize), "1024 frames");
  click(size.L + 4.f, size.MH());
  click(size.L + 4.f, size.MH());
  EXPECT_EQ(prefs->SelectedLabel(PreferenceField::kBufferSize), "256 frames");
  EXPECT_EQ(FileValues().bufferSize, 256);
  const auto device = iplug::PreferencesWindow::ChoiceBounds(PreferenceField::kDevice);
  click(device.R - 4.f, device.MH());
  click(device.R - 4.f, device.MH());
  EXPECT_EQ(prefs->SelectedLabel(PreferenceField::kDevice), "PulseAudio") << "two steps of two devices";

  // It draws at the editor's scales, at its own size times the scale.
  for (float scale : {1.f, 2.f})
  {
    cairo_surface_t* image = g.RenderToImage(scale);
    EXPECT_EQ(cairo_image_surface_get_width(image),
              static_cast<int>(iplug::PreferencesWindow::kWidth * scale));
    EXPECT_EQ(cairo_image_surface_get_height(image),
              static_cast<int>(iplug::PreferencesWindow::kHeight * scale));
    cairo_surface_destroy(image);
  }
}

namespace
{
// A JACK MIDI client's name as a user may give it: "a" and 29 "Ж", 59 bytes but 30 characters.
std::string LongCyrillicName()
{
  std::string name = "a";
  for (int i = 0; i < 29; ++i)
    name += "\xD0\x96";
  return name;
}

// Every text drawn is well-formed UTF-8 and, measured in its font, no wider than the box it is drawn in.
void ExpectTextsFitTheirBoxes(iplug::igraphics::IGraphics& g, const iplug::igraphics::RecordingBackend& rec)
{
  for (const auto& call : rec.calls)
  {
    if (call.op != iplug::igraphics::DrawCall::Op::Text) continue;
    SCOPED_TRACE(call.name);
    EXPECT_TRUE(iplug::igraphics::IsValidUtf8(call.name));
    EXPECT_LE(g.MeasureText(call.text, call.name), call.bounds.W());
  }
}

bool DrewTextStartingWith(const iplug::igraphics::RecordingBackend& rec, const std::string& start)
{
  for (const auto& call : rec.calls)
    if (call.op == iplug::igraphics::DrawCall::Op::Text && call.name.rfind(start, 0) == 0) return true;
  return false;
}
} // namespace

TEST_F(PreferencesFixture, ALongCyrillicMidiNameIsCutByCharactersAndTheRestOfTheWindowStillDraws)
{
  const std::string name = LongCyrillicName();
  devices.midiSources.push_back(name);
  Start("[audio]\ndriver=jack\n[midi]\nin=" + name + "\n");
  ASSERT_EQ(prefs->SelectedLabel(PreferenceField::kMidiIn), name);
  iplug::PreferencesWindow window(*prefs, iplug::AppWindowLook{}, 1.f);
  auto& g = window.Graphics();

  // The value and then the open list, with the name among the items.
  iplug::igraphics::RecordingBackend rec;
  g.SetBackend(&rec);
  g.Draw(g.GetBounds());
  ExpectTextsFitTheirBoxes(g, rec);
  EXPECT_TRUE(DrewTextStartingWith(rec, "a\xD0\x96\xD0\x96")) << "the value is shown, cut";
  const auto midiIn = iplug::PreferencesWindow::ChoiceBounds(PreferenceField::kMidiIn);
  g.OnMouseDown(midiIn.MW(), midiIn.MH(), iplug::igraphics::IMouseMod(true));
  g.OnMouseUp(midiIn.MW(), midiIn.MH(), iplug::igraphics::IMouseMod(true));
  rec.calls.clear();
  g.Draw(g.GetBounds());
  ExpectTextsFitTheirBoxes(g, rec);
  EXPECT_TRUE(DrewTextStartingWith(rec, "a\xD0\x96\xD0\x96")) << "the list shows the name, cut";
  g.OnMouseDown(2.f, 2.f, iplug::igraphics::IMouseMod(true)); // closes the list
  g.OnMouseUp(2.f, 2.f, iplug::igraphics::IMouseMod(true));

  // In pixels, everything drawn after the value is there: the MIDI output's box and the status box, in the
  // look's box colour over its background.
  g.SetBackend(nullptr);
  for (int frame = 0; frame < 2; ++frame)
  {
    cairo_surface_t* image = g.RenderToImage(1.f);
    cairo_surface_flush(image);
    auto pixel = [image](int x, int y)
    {
      const auto* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
      return reinterpret_cast<const uint32_t*>(row)[x];
    };
    const auto midiOut = iplug::PreferencesWindow::ChoiceBounds(PreferenceField::kMidiOut);
    EXPECT_EQ(pixel(static_cast<int>(midiOut.L) - 4, static_cast<int>(midiOut.MH())), 0xFF000000u)
        << "the MIDI output's box, frame " << frame;
    EXPECT_EQ(pixel(10, iplug::PreferencesWindow::kHeight - 10), 0xFF000000u)
        << "the status box, frame " << frame;
    cairo_surface_destroy(image);
  }
}

TEST(MessageBox, ALongNonEnglishWordIsCutByCharactersAndTheButtonStillDraws)
{
  std::string word;
  for (int i = 0; i < 60; ++i)
    word += "\xD0\x96";
  // Japanese without spaces, one long word too, and an emoji.
  std::string japanese;
  for (int i = 0; i < 40; ++i)
    japanese += "\xE6\x97\xA5";
  iplug::MessageBoxWindow box("Error", "Cannot open " + word + " " + japanese + " \xF0\x9F\xA5\x81 now",
                              iplug::AppWindowLook{}, 1.f);
  auto& g = box.Graphics();
  iplug::igraphics::RecordingBackend rec;
  g.SetBackend(&rec);
  g.Draw(g.GetBounds());
  ExpectTextsFitTheirBoxes(g, rec);
  EXPECT_TRUE(DrewTextStartingWith(rec, "Cannot open"));
  EXPECT_TRUE(DrewTextStartingWith(rec, "\xD0\x96\xD0\x96")) << "the long word, cut on its own line";
  EXPECT_TRUE(DrewTextStartingWith(rec, "OK"));
  g.SetBackend(nullptr);
  cairo_surface_t* image = g.RenderToImage(1.f);
  cairo_surface_flush(image);
  // The button (in the look's text colour) is drawn after the lines.
  const auto* row = cairo_image_surface_get_data(image) + 100 * cairo_image_surface_get_stride(image);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(row)[160], 0xFFF0F0F0u);
  cairo_surface_destroy(image);
}

// On a private display (with_xvfb.sh gives one; elsewhere the case is skipped, so that no window opens on a
// user's screen): the preferences window and the message box are transient for the window they are opened
// over, so that a window manager keeps them with it.
TEST_F(PreferencesFixture, ThePreferencesAndTheMessageBoxAreTransientForTheMainWindow)
{
  if (!std::getenv("VQ_PRIVATE_DISPLAY")) GTEST_SKIP() << "needs a private display: run by with_xvfb.sh";
  Start("[audio]\ndriver=jack\n");
  iplug::igraphics::IGraphics main(nullptr, 200, 100);
  main.SetWindowTitle("main");
  ASSERT_NE(main.OpenWindow(nullptr), nullptr);
  const unsigned long mainId = main.GetWindowId();

  iplug::PreferencesWindow window(*prefs, iplug::AppWindowLook{}, 1.f);
  ASSERT_TRUE(window.Open("preferences", mainId));
  iplug::MessageBoxWindow box("Error", "Something went wrong", iplug::AppWindowLook{}, 1.f);
  ASSERT_TRUE(box.Open(mainId));
  iplug::MessageBoxWindow alone("Alone", "Opened over no window", iplug::AppWindowLook{}, 1.f);
  ASSERT_TRUE(alone.Open());

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  auto transientFor = [display](unsigned long id)
  {
    Window owner = 0;
    return XGetTransientForHint(display, id, &owner) ? static_cast<unsigned long>(owner) : 0ul;
  };
  EXPECT_EQ(transientFor(window.Graphics().GetWindowId()), mainId);
  EXPECT_EQ(transientFor(box.Graphics().GetWindowId()), mainId);
  EXPECT_EQ(transientFor(alone.Graphics().GetWindowId()), 0ul) << "no owner, no hint";
  EXPECT_EQ(transientFor(mainId), 0ul);
  XCloseDisplay(display);
}
