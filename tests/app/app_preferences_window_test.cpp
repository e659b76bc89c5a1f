// The preferences window's own mouse road on a host with fake devices, drawn offscreen (no display).
#include "PreferencesFixture.h"
#include "PreferencesWindow.h"

#include <cairo.h>

#include <thread>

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
