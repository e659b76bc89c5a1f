// Reads the factory preset rows and files each under its browser category.
#include "FactoryPresetSource.h"

#include "PresetCategories.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace presetdesign
{
namespace
{
struct LiteralRow
{
  const char* name;
  double values[kNumValues];
};

const LiteralRow kRows[] = {
#include "FactoryPresetRows.inc"
};
} // namespace

std::vector<FactoryRow> FactoryRows()
{
  std::vector<FactoryRow> rows;
  for (size_t i = 0; i < std::size(kRows); ++i)
  {
    FactoryRow row;
    row.index = static_cast<int>(i);
    row.name = kRows[i].name;
    std::copy(std::begin(kRows[i].values), std::end(kRows[i].values), row.values.begin());
    rows.push_back(row);
  }
  for (int c = 0; c < kNumPresetCategories; ++c)
  {
    for (const char* entry : PresetsByCategory()[c])
    {
      auto first =
          std::find_if(rows.begin(), rows.end(), [&](const FactoryRow& r) { return r.name == entry; });
      if (first != rows.end() && first->category < 0) first->category = c;
    }
  }
  return rows;
}
} // namespace presetdesign
