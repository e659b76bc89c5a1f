// The preset bar: a category button and a preset-name button, each between two arrows that step through
// the factory presets in browser order; either button opens the preset popup.
#pragma once

#include <array>
#include <cstdint>

#include "IControls.h"
#include "PresetCategories.h"

class VellacornQuillon;

namespace iplug::igraphics
{

class PresetManagerControl : public IControl
{
public:
  // [ui-thread] The six children are created in OnAttached; the editor owns them.
  PresetManagerControl(const IRECT& bounds, const ISVG& leftSvg, const ISVG& rightSvg,
                       VellacornQuillon& plugin, const IVStyle& style);
  ~PresetManagerControl() override;

  // [ui-thread] Reads the address from the two bookkeeping parameters and builds the children.
  void OnAttached() override;
  void Draw(IGraphics&) override {}
  void OnPopupMenuSelection(IPopupMenu*, int) override {}

  // [ui-thread] Shows the current address on the two buttons.
  void UpdateLabels();
  // [ui-thread] Recalls the named factory preset and records the bar's current address.
  void LoadPresetByName(VellacornQuillon& plugin, const char* name);
  void NextCategory();
  void PrevCategory();
  void NextPreset();
  void PrevPreset();

  // [ui-thread] Sets the address (a valid one) and shows it; the plug-in's preset-bar hook calls this.
  void SetAddress(int newCategory, int newIndex);
  int GetCategory() const { return category; }
  int GetIndex() const { return index; }
  IVButtonControl* GetNameButton() const { return nameButton; }
  IVButtonControl* GetCategoryButton() const { return categoryButton; }

private:
  int32_t category = 0;
  int32_t index = 0;
  IVButtonControl* nameButton = nullptr;
  IVButtonControl* categoryButton = nullptr;
  IVStyle style;
  ISVG leftSvg;
  ISVG rightSvg;
  VellacornQuillon& plugin;
  std::array<const char*, kNumPresetCategories> categoryNames;
};

} // namespace iplug::igraphics

// [ui-thread] The body of the plug-in's preset-bar hook: shows (category, index) on the open editor's bar
// (tag 1000); false, changing nothing, when there is no editor or no preset bar.
bool ShowPresetBarSelection(VellacornQuillon& plugin, int category, int index);
// [ui-thread] Fills plugin.presetBarHook with ShowPresetBarSelection.
void InstallPresetBarHook(VellacornQuillon& plugin);
