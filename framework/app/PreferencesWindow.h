// The standalone program's own windows beside the editor, drawn with the editor toolkit in a look the product
// gives: the preferences window (driver, device, rate, buffer size and MIDI ports, each applied at once) and
// the small message box. Every method is [ui-thread].
#pragma once

#include "AppPreferences.h"
#include "IGraphics.h"

#include <chrono>
#include <memory>
#include <string>

namespace iplug
{

// The product's look: artwork names are looked up in the toolkit's resource folder; empty ones are left out.
struct AppWindowLook
{
  std::string backgroundSvg;               // fitted behind everything
  std::string leftArrowSvg, rightArrowSvg; // the steppers beside a choice
  igraphics::IColor background{255, 60, 60, 60};
  igraphics::IColor box{255, 0, 0, 0}; // the boxes that hold captions and choices
  igraphics::IColor text{255, 240, 240, 240};
  std::string font = igraphics::kDefaultFontId;
};

// The preferences as a top-level window of 560 by 536 units at a draw scale of its own.
class PreferencesWindow
{
public:
  static constexpr int kWidth = 560;
  static constexpr int kHeight = 536;

  PreferencesWindow(AppPreferences& model, const AppWindowLook& look, float scale);
  ~PreferencesWindow();
  PreferencesWindow(const PreferencesWindow&) = delete;
  PreferencesWindow& operator=(const PreferencesWindow&) = delete;

  // Opens the window titled `title`, transient for the window `owner` (an X11 window id, 0 for none); false
  // without a display.
  bool Open(const std::string& title, unsigned long owner = 0);
  // False once the user closed the window (its close button or Escape); the owner then deletes it.
  bool IsOpen() const;
  // A choice is applied on a thread of its own while the window says so. The owner calls this after each
  // round of events and painting, and wakes at least every `kChoicePoll` while ChoiceRunning(); it shows the
  // outcome of a choice that has been applied, and says whether there was one.
  bool FinishChoice();
  bool ChoiceRunning() const { return mModel.ChoiceRunning(); }
  static constexpr std::chrono::milliseconds kChoicePoll{10};
  // Shows what the host plays now when it changed by itself (a server that went away or came back). The
  // owner calls this after each round of events, and wakes at least every `kFollowPoll` while the window is
  // open; says whether the window changed.
  bool FollowHost();
  static constexpr std::chrono::milliseconds kFollowPoll{250};
  igraphics::IGraphics& Graphics() { return *mGraphics; }

  // The rectangle (units) of a field's choice with its arrows at both ends: where a user clicks.
  static igraphics::IRECT ChoiceBounds(PreferenceField field);

private:
  class ChoiceControl;
  class ChoiceList;

  void OpenList(PreferenceField field);
  void RequestChoice(PreferenceField field, int index);

  AppPreferences& mModel;
  AppWindowLook mLook;
  std::unique_ptr<igraphics::IGraphics> mGraphics;
  ChoiceList* mList = nullptr; // owned by the control list
  bool mCloseRequested = false;
};

// A message box: the title as the window's title, the text, and an "OK" button. It closes on "OK", Return,
// Escape or the window's close button. A line too long for the box is cut with an ellipsis.
class MessageBoxWindow
{
public:
  MessageBoxWindow(const std::string& title, const std::string& text, const AppWindowLook& look, float scale);
  ~MessageBoxWindow();
  MessageBoxWindow(const MessageBoxWindow&) = delete;
  MessageBoxWindow& operator=(const MessageBoxWindow&) = delete;

  // Opens the box, transient for the window `owner` (an X11 window id, 0 for none); false without a display.
  bool Open(unsigned long owner = 0);
  bool IsOpen() const;
  igraphics::IGraphics& Graphics() { return *mGraphics; }

private:
  std::string mTitle;
  std::unique_ptr<igraphics::IGraphics> mGraphics;
  bool mCloseRequested = false;
};

} // namespace iplug
