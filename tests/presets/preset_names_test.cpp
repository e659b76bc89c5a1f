// The factory preset names and the browser's category lists, entry by entry, as the plug-in object holds
// and recalls them: a swapped pair of names or of entries fails here.
#include "PresetCategories.h"
#include "VellacornQuillon.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Every factory preset's name, in factory order.
const char* const kFactoryNames[] = {
    "init",       "schick",      "schock",      "synthie",       "rook",        "boston",
    "eferding",   "in trouble",  "gschirr",     "bike",          "letters",     "prison",
    "dorvik",     "zirr",        "sticker",     "flux",          "plimmet",     "slurp",
    "gong",       "hunk",        "model",       "doing",         "flight",      "hut",
    "broom",      "splash",      "heh",         "vantor",        "minmax",      "hers",
    "splurge",    "normal",      "search",      "surge",         "let it",      "almost",
    "antique",    "koala",       "hiss",        "tok",           "frizzante",   "micro",
    "rustle",     "ufo",         "grolly mux",  "tron",          "beatbox",     "flicker",
    "zing",       "bad",         "couch",       "plate",         "tschik",      "watermelon",
    "strom",      "decay",       "bitcrush",    "bells",         "rain",        "selwik",
    "marrit",     "alaska",      "vantor",      "jorro",         "banshee",     "chef",
    "menu",       "scrubs",      "lower",       "higher",        "bum bum eis", "bend",
    "99",         "sus",         "one 0 one",   "pavlet",        "moxana",      "closing",
    "lo-fi",      "churn",       "error",       "dynamic",       "shimmer",     "electro",
    "rough",      "retro",       "baby",        "sip",           "flat",        "blunt",
    "generic",    "sizzle",      "bright zapp", "pretty",        "clank",       "purr",
    "blink",      "sharp",       "tight",       "sparkles",      "flash",       "foot",
    "muted",      "stir",        "lowkey",      "wupper bubble", "tiny",        "color",
    "zapp",       "basic",       "strut",       "jive",          "keldo",       "sandy",
    "itsy bitsy", "swish",       "succulent",   "rattle",        "spring",      "static",
    "bored",      "otrivin",     "tixo",        "sweep",         "tik",         "piu",
    "honeybee",   "behaved",     "kink",        "queen",         "treffa",      "käfer",
    "wood",       "64",          "lumbra",      "accoustic",     "sheet",       "algo",
    "glass rain", "solar flare", "cyclone",     "nebula",        "serpent",
};

// One browser entry as the test expects it: the name the list shows and the factory index that
// recalling that name must select.
struct Entry
{
  // Compared by content with EXPECT_STREQ, so one name may stand in two entries, as "vantor" does
  // in "closed" and "experimental".
  const char* name;
  int factoryIndex; // the preset a recall by this name reaches: the first one bearing it
};

// One browser category: its label, checked against kPresetCategoryNames at the same position, and
// its entries in display order.
struct Category
{
  const char* name;
  // Order matters: entry i is compared with element i of the category's list, so a swapped pair
  // fails even when both names are present.
  std::vector<Entry> entries;
};

// The browser's categories and their lists, in browser order.
const Category kCategories[] = {
    {"closed",
     {{"init", 0},    {"hiss", 38},    {"frizzante", 40}, {"micro", 41},   {"lo-fi", 78},  {"sip", 87},
      {"flat", 88},   {"generic", 90}, {"sizzle", 91},    {"pretty", 93},  {"clank", 94},  {"blink", 96},
      {"muted", 102}, {"tiny", 106},   {"color", 107},    {"strut", 110},  {"queen", 129}, {"accoustic", 135},
      {"zing", 48},   {"tschik", 52},  {"marrit", 60},    {"banshee", 64}, {"sus", 73},    {"one 0 one", 74},
      {"flight", 22}, {"heh", 26},     {"vantor", 27},    {"minmax", 28},  {"normal", 31}, {"eferding", 6},
      {"basic", 109}, {"dorvik", 12}}},
    {"open",
     {{"churn", 79},  {"dynamic", 81},     {"in trouble", 7}, {"prison", 11}, {"shimmer", 82}, {"rook", 4},
      {"rough", 84},  {"sharp", 97},       {"flash", 100},    {"schick", 1},  {"letters", 10}, {"foot", 101},
      {"jive", 111},  {"keldo", 112},      {"algo", 137},     {"decay", 55},  {"chef", 65},    {"lower", 68},
      {"higher", 69}, {"bum bum eis", 70}, {"99", 72},        {"moxana", 76}, {"closing", 77}, {"model", 20},
      {"search", 32}, {"koala", 37}}},
    {"ride",
     {{"rustle", 42},
      {"ufo", 43},
      {"electro", 83},
      {"lowkey", 104},
      {"bored", 120},
      {"behaved", 127},
      {"bad", 49},
      {"antique", 36},
      {"boston", 5},
      {"almost", 35},
      {"synthie", 3}}},
    {"crash",
     {{"cyclone", 140}, {"glass rain", 138}, {"solar flare", 139}, {"nebula", 141}, {"serpent", 142},
      {"baby", 86},     {"blunt", 89},       {"swish", 115},       {"tixo", 122},   {"honeybee", 126},
      {"käfer", 131},   {"plate", 51},       {"strom", 54},        {"schock", 2},   {"sticker", 14},
      {"hunk", 19},     {"splash", 25},      {"surge", 33},        {"let it", 34},  {"bitcrush", 56}}},
    {"noise", {{"tok", 39},    {"itsy bitsy", 114}, {"otrivin", 121},   {"bells", 57},   {"rain", 58},
               {"menu", 66},   {"scrubs", 67},      {"stir", 103},      {"rattle", 117}, {"static", 119},
               {"piu", 125},   {"lumbra", 134},     {"grolly mux", 44}, {"selwik", 59},  {"jorro", 63},
               {"pavlet", 75}, {"broom", 24},       {"hers", 29},       {"gschirr", 8},  {"flux", 15},
               {"gong", 18}}},
    {"experimental",
     {{"error", 80},
      {"sparkles", 99},
      {"sweep", 123},
      {"kink", 128},
      {"treffa", 130},
      {"sheet", 136},
      {"tron", 45},
      {"flicker", 47},
      {"watermelon", 53},
      {"vantor", 27},
      {"zirr", 13},
      {"bike", 9},
      {"retro", 85},
      {"bright zapp", 92},
      {"tik", 124},
      {"wood", 132},
      {"64", 133},
      {"doing", 21}}},
    {"effect",
     {{"purr", 95},
      {"wupper bubble", 105},
      {"zapp", 108},
      {"sandy", 113},
      {"tight", 98},
      {"succulent", 116},
      {"spring", 118},
      {"beatbox", 46},
      {"couch", 50},
      {"alaska", 61},
      {"bend", 71},
      {"plimmet", 16},
      {"slurp", 17},
      {"hut", 23},
      {"splurge", 30}}},
};
} // namespace

// Walks the factory table by index, so a renamed preset, or two presets traded in place, fails at
// the first index where they differ.
TEST(PresetNames, FactoryPresetsBearTheirNamesInFactoryOrder)
{
  // A default InstanceInfo is enough here, since the test reads only presets from the constructed
  // object.
  VellacornQuillon plugin{iplug::InstanceInfo{}};
  // Asserted rather than expected, so a bank of another length stops the test before
  // kFactoryNames, with its 143 names, is indexed past its end.
  ASSERT_EQ(plugin.NPresets(), int(std::size(kFactoryNames)));
  for (int i = 0; i < plugin.NPresets(); ++i)
    EXPECT_STREQ(plugin.GetPresetName(i), kFactoryNames[i]) << "factory index " << i;
}

// Checks each category's label, its list's length and order, and that recalling each entry by name
// lands on its factory index; for a name borne by two presets, as "vantor" at 27 and 62, the
// expected index is the first.
TEST(PresetNames, CategoryListsHoldTheirEntriesInBrowserOrder)
{
  VellacornQuillon plugin{iplug::InstanceInfo{}};
  // Guards the indexing below, where kPresetCategoryNames and PresetsByCategory() are both read at
  // each position of kCategories.
  ASSERT_EQ(PresetsByCategory().size(), std::size(kCategories));
  for (size_t c = 0; c < std::size(kCategories); ++c)
  {
    const Category& want = kCategories[c];
    // Tags every failure inside this category with its label, since entry indices repeat from one
    // category to the next.
    SCOPED_TRACE(want.name);
    EXPECT_STREQ(kPresetCategoryNames[c], want.name);
    const PresetCategoryList list = PresetsByCategory()[c];
    // Must hold before the inner loop, which indexes want.entries with the list's own index.
    ASSERT_EQ(list.size(), want.entries.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
      EXPECT_STREQ(list[i], want.entries[i].name) << "index " << i;
      // One plug-in object serves every entry, so each recall starts from whatever the previous
      // one selected; a false return stops here instead of checking a stale index.
      ASSERT_TRUE(plugin.RestorePreset(list[i])) << list[i];
      // For both "vantor" entries this expects 27, so recall by name must reach the first preset
      // of that name and never 62.
      EXPECT_EQ(plugin.GetCurrentPresetIdx(), want.entries[i].factoryIndex) << list[i];
    }
  }
}
