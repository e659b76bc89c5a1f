// The plug-in object recalls every browser entry by name, with the values of the factory table.
#include "FactoryPresets.h"
#include "PresetCategories.h"
#include "VellacornQuillon.h"

#include <gtest/gtest.h>

// Through the plug-in itself: each browser entry recalls, by name, the factory preset whose values it then
// holds.
TEST(PresetRecall, PluginRecallsEveryEntryByName)
{
  iplug::InstanceInfo info;
  VellacornQuillon plugin(info);
  const auto& rows = kFactoryPresets;
  for (int c = 0; c < kNumPresetCategories; ++c)
  {
    for (size_t i = 0; i < PresetsByCategory()[c].size(); ++i)
    {
      const char* entry = PresetsByCategory()[c][i];
      SCOPED_TRACE(entry);
      ASSERT_TRUE(plugin.RestorePreset(entry));
      const int index = plugin.GetCurrentPresetIdx();
      ASSERT_GE(index, 0);
      EXPECT_STREQ(rows[index].name, entry);
      for (int earlier = 0; earlier < index; ++earlier)
        EXPECT_STRNE(rows[earlier].name, entry);
      for (int p = 0; p < kNumParams; ++p)
        EXPECT_EQ(plugin.GetParam(p)->Value(), rows[index].values[p]) << "parameter " << p;
    }
  }
  // The second "vantor" answers only to its index.
  ASSERT_TRUE(plugin.RestorePreset(62));
  EXPECT_EQ(plugin.GetCurrentPresetIdx(), 62);
  ASSERT_TRUE(plugin.RestorePreset("vantor"));
  EXPECT_EQ(plugin.GetCurrentPresetIdx(), 27);
}
