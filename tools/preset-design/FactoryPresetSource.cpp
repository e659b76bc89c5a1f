// Reads the shipped factory preset table and files each preset under its browser category.
#include "FactoryPresetSource.h"

#include "FactoryPresets.h"
#include "PresetCategories.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace presetdesign
{
// Each row's index equals its position in rows, so an index found later can address rows directly.
std::vector<FactoryRow> FactoryRows()
{
  std::vector<FactoryRow> rows;
  for (size_t i = 0; i < std::size(kFactoryPresets); ++i)
  {
    FactoryRow row;
    row.index = static_cast<int>(i);
    row.name = kFactoryPresets[i].name;
    std::copy(std::begin(kFactoryPresets[i].values), std::end(kFactoryPresets[i].values), row.values.begin());
    rows.push_back(row);
  }
  // Categories are visited in order and a row is filed only while its category is still -1, so a
  // preset listed under two categories keeps the lower-numbered one.
  for (int c = 0; c < kNumPresetCategories; ++c)
  {
    for (const char* entry : PresetsByCategory()[c])
    {
      // The lookup returns the first row of that name, so a later duplicate is never reached and
      // stays at -1.
      const FactoryRow* first = FindFactoryRow(rows, entry);
      if (first && first->category < 0) rows[static_cast<size_t>(first->index)].category = c;
    }
  }
  return rows;
}

const FactoryRow* FindFactoryRow(const std::vector<FactoryRow>& rows, const std::string& name)
{
  auto first = std::find_if(rows.begin(), rows.end(), [&](const FactoryRow& r) { return r.name == name; });
  return first == rows.end() ? nullptr : &*first;
}
} // namespace presetdesign
