// The preset browser's category tables: names, sizes, and that every entry finds its factory preset.
#include "FactoryPresetSource.h"
#include "PresetCategories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using presetdesign::FactoryRows;

namespace
{
// Factory index that a recall by name gives: the first preset bearing the name.
int RecallIndex(const std::vector<presetdesign::FactoryRow>& rows, const std::string& name)
{
  for (const auto& r : rows)
    if (r.name == name) return r.index;
  return -1;
}
} // namespace

TEST(PresetCategories, NamesAndSizesInBrowserOrder)
{
  struct Expected
  {
    const char* name;
    size_t size;
    const char* first;
    const char* last;
  };
  const Expected expected[] = {{"closed", 32, "init", "dorvik"},  {"open", 26, "churn", "koala"},
                               {"ride", 11, "rustle", "synthie"}, {"crash", 20, "cyclone", "bitcrush"},
                               {"noise", 21, "tok", "gong"},      {"experimental", 18, "error", "doing"},
                               {"effect", 15, "purr", "splurge"}};
  ASSERT_EQ(PresetsByCategory().size(), 7u);
  size_t total = 0;
  for (int c = 0; c < kNumPresetCategories; ++c)
  {
    SCOPED_TRACE(expected[c].name);
    EXPECT_STREQ(kPresetCategoryNames[c], expected[c].name);
    const auto list = PresetsByCategory()[c];
    ASSERT_EQ(list.size(), expected[c].size);
    EXPECT_STREQ(list.front(), expected[c].first);
    EXPECT_STREQ(list.back(), expected[c].last);
    total += list.size();
  }
  EXPECT_EQ(total, 143u);
}

TEST(PresetCategories, EveryCallGivesTheSameTable)
{
  // A copy of every name as the first call gives it; later calls, whatever they build, must read the same.
  auto snapshot = []
  {
    std::vector<std::vector<std::string>> table;
    for (const PresetCategoryList& list : PresetsByCategory())
      table.emplace_back(list.begin(), list.end());
    return table;
  };
  const auto first = snapshot();
  ASSERT_EQ(first.size(), size_t(kNumPresetCategories));
  EXPECT_EQ(first[2][1], "ufo");
  for (int call = 0; call < 3; ++call)
    EXPECT_EQ(snapshot(), first) << "call " << call;
}

// Addresses named in the browser's design, with the factory preset a recall by name must reach.
TEST(PresetCategories, EntriesRecallTheirFactoryPresets)
{
  struct Case
  {
    int category;
    size_t index;
    const char* name;
    int factory;
  };
  const Case cases[] = {{0, 0, "init", 0},          {0, 26, "vantor", 27}, {5, 9, "vantor", 27},
                        {3, 2, "solar flare", 139}, {3, 10, "käfer", 131}, {1, 2, "in trouble", 7},
                        {0, 23, "one 0 one", 74},   {1, 20, "99", 72},     {5, 16, "64", 133},
                        {0, 31, "dorvik", 12},      {4, 20, "gong", 18},   {6, 4, "tight", 98}};
  const auto rows = FactoryRows();
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const char* entry = PresetsByCategory()[c.category][c.index];
    EXPECT_STREQ(entry, c.name);
    EXPECT_EQ(RecallIndex(rows, entry), c.factory);
  }
  // The UTF-8 bytes of the name, byte for byte.
  EXPECT_EQ(std::strlen(PresetsByCategory()[3][10]), 6u);
}

TEST(PresetCategories, EveryFactoryPresetButTheSecondVantorHasAnEntry)
{
  const auto rows = FactoryRows();
  ASSERT_EQ(rows.size(), 143u);
  std::set<int> reached;
  std::set<std::string> names;
  int duplicates = 0;
  for (int c = 0; c < kNumPresetCategories; ++c)
  {
    for (const char* entry : PresetsByCategory()[c])
    {
      const int index = RecallIndex(rows, entry);
      EXPECT_GE(index, 0) << entry << " names no factory preset";
      reached.insert(index);
      if (!names.insert(entry).second)
      {
        ++duplicates;
        EXPECT_STREQ(entry, "vantor");
      }
    }
  }
  EXPECT_EQ(duplicates, 1);
  EXPECT_EQ(reached.size(), 142u);
  EXPECT_EQ(reached.count(62), 0u);
  EXPECT_EQ(rows[62].name, "vantor");
  EXPECT_EQ(rows[62].category, -1);
  // The largest index fits the bookkeeping parameter's range of 0 to 100.
  size_t largest = 0;
  for (const auto& list : PresetsByCategory())
    largest = std::max(largest, list.size());
  EXPECT_EQ(largest - 1, 31u);
}
