/*
 * Builds the preferences window and the message box out of editor toolkit controls, each window
 * owning its own IGraphics. The preferences constructor attaches, in order, a background fill,
 * optional artwork, a header, then for each field a box, a caption and a ChoiceControl, then a
 * status box with live text, and last the ChoiceList overlay, which starts hidden. ChoiceControl
 * and ChoiceList only ever call back into the window's OpenList and RequestChoice; every change
 * goes through the AppPreferences model, and the window redraws all controls whenever the model
 * reports one. Closing is a flag set by Escape or the OK button and read by IsOpen, so the owner
 * decides when to delete the window.
 */
#include "PreferencesWindow.h"

#include "IControls.h"
#include "TextFit.h"

#include <X11/keysym.h>

#include <algorithm>
#include <sstream>
#include <vector>

namespace iplug
{

using namespace igraphics;

namespace
{

// Layout in window units: header, then rows spaced by kRowPitch, each holding a caption strip
// above a choice strip.
constexpr float kMargin = 8.f;
constexpr float kHeaderHeight = 40.f;
constexpr float kRowPitch = 72.f;
constexpr float kRowHeight = 64.f;
constexpr float kCaptionHeight = 30.f;
constexpr float kChoiceHeight = 28.f;
constexpr float kArrowZone = 28.f;
constexpr float kArrowSize = 14.f;
constexpr float kItemHeight = 28.f;
constexpr float kCaptionSize = 22.f;
constexpr float kChoiceSize = 19.f;
constexpr float kStatusSize = 16.f;

IRECT RowBox(int row)
{
  // Row 0 spans 56 to 120 and row 1 starts at 128, leaving an 8-unit gap between rows.
  const float top = kMargin + kHeaderHeight + kMargin + kRowPitch * static_cast<float>(row);
  return {kMargin, top, PreferencesWindow::kWidth - kMargin, top + kRowHeight};
}

IRECT StatusBox()
{
  // The status box fills from 8 below the last row's bottom down to 528, 8 above the window's
  // bottom.
  const float top = RowBox(kNumPreferenceFields - 1).B + kMargin;
  return {kMargin, top, PreferencesWindow::kWidth - kMargin, PreferencesWindow::kHeight - kMargin};
}

IRECT Centered(float cx, float cy, float size)
{
  // A square of side `size` centred on (cx, cy), used to place the arrow artwork.
  return {cx - size / 2, cy - size / 2, cx + size / 2, cy + size / 2};
}

// A plain box of the look's box colour.
class BoxControl : public IControl
{
public:
  // Ignores the mouse so presses reach the controls attached after it.
  BoxControl(const IRECT& bounds, IColor color) : IControl(bounds), mColor(color) { SetIgnoreMouse(true); }
  void Draw(IGraphics& g) override { g.FillRect(mColor, mRECT); }

private:
  IColor mColor;
};

// A text that a function gives at every drawing, cut to the box.
class LiveText : public IControl
{
public:
  LiveText(const IRECT& bounds, IText text, std::function<std::string()> source)
      : IControl(bounds), mText(std::move(text)), mSource(std::move(source))
  {
    SetIgnoreMouse(true);
  }
  // Each line of the text (they are split at line ends) in a row of its own, the rows sharing the height.
  void Draw(IGraphics& g) override
  {
    std::vector<std::string> lines;
    std::istringstream text(mSource());
    for (std::string line; std::getline(text, line);)
      lines.push_back(line);
    // Dividing by at least 1 keeps an empty text from dividing by zero; it then draws no rows. Two
    // lines in a 40-unit box get 20 units each.
    const float rowHeight = mRECT.H() / static_cast<float>(std::max<size_t>(lines.size(), 1));
    for (size_t i = 0; i < lines.size(); ++i)
    {
      const float top = mRECT.T + rowHeight * static_cast<float>(i);
      g.DrawText(mText, g.FitText(mText, lines[i], mRECT.W()), IRECT{mRECT.L, top, mRECT.R, top + rowHeight});
    }
  }

private:
  IText mText;
  std::function<std::string()> mSource;
};

} // namespace

// The choice in use between a left and a right arrow, as the editor's selectors show theirs: the arrows step
// through the choices (wrapping), a press on the name opens the whole list.
class PreferencesWindow::ChoiceControl : public IControl
{
public:
  ChoiceControl(PreferencesWindow& window, PreferenceField field, const ISVG& left, const ISVG& right)
      : IControl(ChoiceBounds(field)), mWindow(window), mField(field), mLeft(left), mRight(right)
  {
    // Double clicks count as single presses, so fast clicking on an arrow steps once per click.
    SetMouseDblAsSingleClick(true);
  }

  void Draw(IGraphics& g) override
  {
    const AppWindowLook& look = mWindow.mLook;
    const float cy = mRECT.MH();
    // Without arrow artwork, a triangle drawn in the text colour stands in for each arrow.
    if (mLeft.IsValid())
      g.DrawSVG(mLeft, Centered(mRECT.L + kArrowZone / 2, cy, kArrowSize));
    else
      g.FillTriangle(look.text, mRECT.L + 9, cy, mRECT.L + 17, cy - 6, mRECT.L + 17, cy + 6);
    if (mRight.IsValid())
      g.DrawSVG(mRight, Centered(mRECT.R - kArrowZone / 2, cy, kArrowSize));
    else
      g.FillTriangle(look.text, mRECT.R - 9, cy, mRECT.R - 17, cy - 6, mRECT.R - 17, cy + 6);
    const IRECT name{mRECT.L + kArrowZone, mRECT.T, mRECT.R - kArrowZone, mRECT.B};
    // The name area is highlighted with the text colour at low alpha while hovered.
    if (mMouseIsOver) g.FillRoundRect(IColor{40, look.text.R, look.text.G, look.text.B}, name, 4.f);
    const IText text(kChoiceSize, look.text, look.font);
    g.DrawText(text, g.FitText(text, mWindow.mModel.SelectedLabel(mField), name.W()), name);
  }

  void OnMouseDown(float x, float, const IMouseMod&) override
  {
    AppPreferences& model = mWindow.mModel;
    const int count = static_cast<int>(model.Choices(mField).size());
    // A field with no choices ignores presses, which also keeps the modulo below from dividing by
    // zero.
    if (count == 0) return;
    // The outer 28 units at each end step back or forward; a press between them opens the list.
    const int step = x < mRECT.L + kArrowZone ? -1 : x > mRECT.R - kArrowZone ? 1 : 0;
    if (step == 0)
    {
      mWindow.OpenList(mField);
      return;
    }
    // A negative selection starts from -1 going forward and from 0 going back, so it lands on the
    // first or last choice. With 4 choices and 3 selected, stepping forward gives (3+1+4)%4 = 0,
    // wrapping to the first.
    const int from = std::max(model.Selected(mField), step > 0 ? -1 : 0);
    mWindow.RequestChoice(mField, (from + step + count) % count);
  }

  void OnMouseOver(float, float, const IMouseMod&) override
  {
    // Redraws only when the pointer first enters, not on every move inside.
    if (!mMouseIsOver) SetDirty(false);
    mMouseIsOver = true;
  }
  void OnMouseOut() override
  {
    mMouseIsOver = false;
    SetDirty(false);
  }

private:
  PreferencesWindow& mWindow;
  PreferenceField mField;
  ISVG mLeft, mRight;
};

// The open list of one field's choices, over the whole window: a press on an item chooses it, a press
// anywhere else closes the list; the wheel scrolls a list longer than the window.
class PreferencesWindow::ChoiceList : public IControl
{
public:
  explicit ChoiceList(PreferencesWindow& window)
      : IControl(IRECT{0, 0, float(kWidth), float(kHeight)}), mWindow(window)
  {
    Hide(true);
  }

  void Show(PreferenceField field)
  {
    mField = field;
    mFirst = 0;
    const int count = Count();
    const int selected = mWindow.mModel.Selected(field);
    // Scrolls just far enough that the selection is visible: with 30 choices, 18 visible and 25
    // selected, mFirst becomes min(25, 12) = 12, showing rows 12 to 29.
    if (selected >= Visible()) mFirst = std::min(selected, count - Visible());
    Hide(false);
    GetUI()->SetAllControlsDirty();
  }

  void Close()
  {
    Hide(true);
    GetUI()->SetAllControlsDirty();
  }

  // The list box, below the field's choice where it fits, else moved up as far as needed.
  IRECT Box() const
  {
    const IRECT choice = ChoiceBounds(mField);
    const float height = kItemHeight * static_cast<float>(Visible());
    // Visible() never exceeds what fits between the margins, so the clamp's lower bound never
    // passes its upper one.
    const float top = std::clamp(choice.B, kMargin, float(kHeight) - kMargin - height);
    return {choice.L, top, choice.R, top + height};
  }

  IRECT Item(int row) const
  {
    const IRECT box = Box();
    const float top = box.T + kItemHeight * static_cast<float>(row);
    return {box.L, top, box.R, top + kItemHeight};
  }

  void Draw(IGraphics& g) override
  {
    const AppWindowLook& look = mWindow.mLook;
    // Dims the whole window behind the list.
    g.FillRect(IColor{110, 0, 0, 0}, mRECT);
    const IRECT box = Box();
    g.FillRect(look.box, box.GetPadded(4.f));
    g.DrawRect(look.text, box.GetPadded(4.f), nullptr, 1.5f);
    const auto& choices = mWindow.mModel.Choices(mField);
    const int selected = mWindow.mModel.Selected(mField);
    for (int row = 0; row < Visible(); ++row)
    {
      const int index = mFirst + row;
      const IRECT item = Item(row);
      const bool isSelected = index == selected;
      if (isSelected) g.FillRoundRect(look.text, item.GetPadded(-2.f), 4.f);
      const IText text(kChoiceSize, isSelected ? look.box : look.text, look.font);
      g.DrawText(text, g.FitText(text, choices[static_cast<size_t>(index)].label, item.W() - 8.f), item);
    }
    // Marks on the box's edge where the list goes on beyond it.
    if (mFirst > 0)
      g.FillTriangle(look.text, box.R - 14, box.T + 4, box.R - 20, box.T + 12, box.R - 8, box.T + 12);
    if (mFirst + Visible() < Count())
      g.FillTriangle(look.text, box.R - 14, box.B - 4, box.R - 20, box.B - 12, box.R - 8, box.B - 12);
  }

  void OnMouseDown(float x, float y, const IMouseMod&) override
  {
    const IRECT box = Box();
    // The list closes on every press, before the item is checked, so a press outside only closes
    // it.
    Close();
    if (!box.Contains(x, y)) return;
    // A press 60 units below the box top falls in row 2, i.e. choice mFirst + 2.
    const int index = mFirst + static_cast<int>((y - box.T) / kItemHeight);
    if (index >= 0 && index < Count()) mWindow.RequestChoice(mField, index);
  }

  void OnMouseWheel(float, float, const IMouseMod&, float d) override
  {
    // A positive wheel delta scrolls toward the first choice; the cast truncates, so a delta
    // smaller than 1 does not move. mFirst stays between 0 and Count() - Visible().
    mFirst = std::clamp(mFirst - static_cast<int>(d), 0, std::max(0, Count() - Visible()));
    SetDirty(false);
  }

private:
  int Count() const { return static_cast<int>(mWindow.mModel.Choices(mField).size()); }
  int Visible() const
  {
    // With the current sizes, (536 - 16) / 28 gives 18 rows.
    const int fits = static_cast<int>((float(kHeight) - 2 * kMargin) / kItemHeight);
    return std::min(Count(), fits);
  }

  PreferencesWindow& mWindow;
  PreferenceField mField = PreferenceField::kDriver;
  int mFirst = 0;
};

PreferencesWindow::PreferencesWindow(AppPreferences& model, const AppWindowLook& look, float scale)
    : mModel(model), mLook(look), mGraphics(std::make_unique<IGraphics>(nullptr, kWidth, kHeight, 60, scale))
{
  IGraphics& g = *mGraphics;
  g.LoadFont(mLook.font, mLook.font + ".ttf");
  g.AttachControl(new BoxControl(g.GetBounds(), mLook.background));
  // An empty artwork name skips loading; the window is then plain background colour.
  if (ISVG background = mLook.backgroundSvg.empty() ? ISVG() : g.LoadSVG(mLook.backgroundSvg);
      background.IsValid() && background.W() > 0 && background.H() > 0)
  {
    // The artwork covers the whole window at its own proportions, cut at the sides or the top and bottom.
    const float cover = std::max(kWidth / background.W(), kHeight / background.H());
    // Artwork of 1000 by 500 gets cover = max(0.56, 1.072) = 1.072, so 1072 by 536, centred with
    // 256 units cut off each side.
    const float w = background.W() * cover, h = background.H() * cover;
    const IRECT bounds{(kWidth - w) / 2, (kHeight - h) / 2, (kWidth + w) / 2, (kHeight + h) / 2};
    g.AttachControl(new ISVGControl(bounds, background));
  }
  auto tinted = [&](const std::string& name)
  {
    // An empty arrow name yields an invalid SVG, which ChoiceControl replaces with drawn
    // triangles.
    if (name.empty()) return ISVG();
    ISVG svg = g.LoadSVG(name);
    IGraphics::TintSVG(svg, mLook.text);
    return svg;
  };
  const ISVG left = tinted(mLook.leftArrowSvg);
  const ISVG right = tinted(mLook.rightArrowSvg);

  const IRECT header{kMargin, kMargin, kWidth - kMargin, kMargin + kHeaderHeight};
  g.AttachControl(new ITextControl(header, "preferences", IText(26.f, mLook.text, mLook.font), mLook.box));
  for (int row = 0; row < kNumPreferenceFields; ++row)
  {
    const auto field = static_cast<PreferenceField>(row);
    const IRECT box = RowBox(row);
    g.AttachControl(new BoxControl(box, mLook.box));
    const IRECT caption{box.L, box.T, box.R, box.T + kCaptionHeight};
    g.AttachControl(new ITextControl(caption, AppPreferences::FieldName(field),
                                     IText(kCaptionSize, mLook.text, mLook.font)));
    g.AttachControl(new ChoiceControl(*this, field, left, right));
  }
  const IRECT status = StatusBox();
  g.AttachControl(new BoxControl(status, mLook.box));
  g.AttachControl(new LiveText(
      IRECT{status.L + 8.f, status.T, status.R - 8.f, status.B}, IText(kStatusSize, mLook.text, mLook.font),
      [this] { return mModel.ChoiceRunning() ? std::string("applying...") : mModel.Status(); }));
  // Attached last, so the list is drawn over every other control.
  mList = static_cast<ChoiceList*>(g.AttachControl(new ChoiceList(*this)));

  g.SetKeyHandlerFunc(
      [this](const IKeyPress& key)
      {
        // Escape closes an open list first and only asks to close the window when no list is
        // showing; other keys are left unhandled.
        if (key.keysym != XK_Escape) return false;
        if (mList && !mList->IsHidden())
          mList->Close();
        else
          mCloseRequested = true;
        return true;
      });
}

PreferencesWindow::~PreferencesWindow() = default;

bool PreferencesWindow::Open(const std::string& title, unsigned long owner)
{
  mGraphics->SetWindowTitle(title);
  mGraphics->SetWindowOwner(owner);
  // True only when the toolkit actually opened a window.
  return mGraphics->OpenWindow(nullptr) != nullptr;
}

bool PreferencesWindow::IsOpen() const
{
  // Either Escape set the flag or the user closed the window itself.
  return !mCloseRequested && mGraphics->IsWindowOpen();
}

IRECT PreferencesWindow::ChoiceBounds(PreferenceField field)
{
  const IRECT box = RowBox(static_cast<int>(field));
  // For row 0 this is 16, 88 to 544, 116: below the 30-unit caption with a 2-unit gap, inset by
  // the margin.
  return {box.L + kMargin, box.T + kCaptionHeight + 2.f, box.R - kMargin,
          box.T + kCaptionHeight + 2.f + kChoiceHeight};
}

void PreferencesWindow::OpenList(PreferenceField field)
{
  mList->Show(field);
}

void PreferencesWindow::RequestChoice(PreferenceField field, int index)
{
  // One choice at a time: a press while one is being applied is not taken.
  if (mModel.StartChoice(field, index)) mGraphics->SetAllControlsDirty();
}

bool PreferencesWindow::FollowHost()
{
  // Redraws only when the model reports that what the host plays changed.
  if (!mModel.FollowHost()) return false;
  mGraphics->SetAllControlsDirty();
  return true;
}

bool PreferencesWindow::FinishChoice()
{
  // Redraws only when a choice has finished being applied, so the status text and choices show its
  // outcome.
  if (!mModel.FinishChoice()) return false;
  mGraphics->SetAllControlsDirty();
  return true;
}

// ---- message box

namespace
{
constexpr int kBoxWidth = 420;
constexpr int kBoxHeight = 150;
} // namespace

MessageBoxWindow::MessageBoxWindow(const std::string& title, const std::string& text,
                                   const AppWindowLook& look, float scale)
    : mTitle(title), mGraphics(std::make_unique<IGraphics>(nullptr, kBoxWidth, kBoxHeight, 60, scale))
{
  IGraphics& g = *mGraphics;
  g.LoadFont(look.font, look.font + ".ttf");
  g.AttachControl(new BoxControl(g.GetBounds(), look.box));
  // The text in as many lines as it needs, each as wide as the box holds.
  const IText lineText(18.f, look.text, look.font);
  const auto lines =
      WrapText(text, kBoxWidth - 24.f, [&](std::string_view s) { return g.MeasureText(lineText, s); });
  const float lineHeight = 24.f;
  // Centres the lines around y = 46: two lines start at 22 and end at 70, above the OK button at
  // 94.
  float top = 46.f - lineHeight * static_cast<float>(lines.size()) / 2.f;
  for (const std::string& line : lines)
  {
    const IRECT r{12.f, top, kBoxWidth - 12.f, top + lineHeight};
    g.AttachControl(new ITextControl(r, line, lineText));
    top += lineHeight;
  }
  // The button is filled with the text colour and labelled in the box colour, turning grey while
  // pressed.
  const IVStyle buttonStyle = DEFAULT_STYLE.WithDrawFrame(false)
                                  .WithDrawShadows(false)
                                  .WithColor(kFG, look.text)
                                  .WithColor(kPR, IColor{255, 180, 180, 180})
                                  .WithLabelText(IText(20.f, look.box, look.font));
  const IRECT ok{kBoxWidth / 2.f - 60.f, 94.f, kBoxWidth / 2.f + 60.f, 134.f};
  g.AttachControl(new IVButtonControl(
      ok, [this](IControl*) { mCloseRequested = true; }, "OK", buttonStyle));
  g.SetKeyHandlerFunc(
      [this](const IKeyPress& key)
      {
        // Escape, Return and keypad Enter close the box; any other key is left unhandled.
        if (key.keysym != XK_Escape && key.keysym != XK_Return && key.keysym != XK_KP_Enter) return false;
        mCloseRequested = true;
        return true;
      });
}

MessageBoxWindow::~MessageBoxWindow() = default;

bool MessageBoxWindow::Open(unsigned long owner)
{
  mGraphics->SetWindowTitle(mTitle);
  mGraphics->SetWindowOwner(owner);
  return mGraphics->OpenWindow(nullptr) != nullptr;
}

bool MessageBoxWindow::IsOpen() const
{
  // Closed either by a key or OK, which set the flag, or by the window's own close button.
  return !mCloseRequested && mGraphics->IsWindowOpen();
}

} // namespace iplug
