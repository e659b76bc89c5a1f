// The shipped factory preset rows, as the design tool and the preset tests measure them, in factory order,
// with each preset's browser category.
#pragma once

#include "PresetRender.h"

#include <string>
#include <vector>

namespace presetdesign
{
struct FactoryRow
{
  int index = 0;
  std::string name;
  PresetValues values{};
  int category = -1; // position in kPresetCategoryNames; -1 for a preset no category lists
};

// [any-thread] All 143 rows. A browser entry names its preset, and a recall by name takes the first preset
// of that name, so a later duplicate name belongs to no category.
std::vector<FactoryRow> FactoryRows();

// [any-thread] The row a recall by this name takes (the first of that name), or nullptr.
const FactoryRow* FindFactoryRow(const std::vector<FactoryRow>& rows, const std::string& name);
} // namespace presetdesign
