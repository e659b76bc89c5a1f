// The preset browser's category tables.
#include "PresetCategories.h"

// Indexed by the same category number as PresetsByCategory(), so these names must stay in the
// order of kPresetsByCategory. A new category needs kNumPresetCategories raised, a name here and a
// list below. A missing initializer would leave a null name.
const std::array<const char*, kNumPresetCategories> kPresetCategoryNames = {
    "closed", "open", "ride", "crash", "noise", "experimental", "effect"};

namespace
{
// "vantor" stands in both "closed" and "experimental": a recall by name finds the first preset of that
// name, so the second factory preset called "vantor" is reached only by its factory index.
const char* const kClosed[] = {"init",    "hiss",     "frizzante", "micro",     "lo-fi", "sip",    "flat",
                               "generic", "sizzle",   "pretty",    "clank",     "blink", "muted",  "tiny",
                               "color",   "strut",    "queen",     "accoustic", "zing",  "tschik", "marrit",
                               "banshee", "sus",      "one 0 one", "flight",    "heh",   "vantor", "minmax",
                               "normal",  "eferding", "basic",     "dorvik"};

// The lists hold 32, 26, 11, 20, 21, 18 and 15 names. Each span takes its length from its array's
// size, so adding or removing a name needs no separate count.
const char* const kOpen[] = {"churn",  "dynamic", "in trouble", "prison",  "shimmer", "rook",        "rough",
                             "sharp",  "flash",   "schick",     "letters", "foot",    "jive",        "keldo",
                             "algo",   "decay",   "chef",       "lower",   "higher",  "bum bum eis", "99",
                             "moxana", "closing", "model",      "search",  "koala"};

const char* const kRide[] = {"rustle", "ufo",     "electro", "lowkey", "bored",  "behaved",
                             "bad",    "antique", "boston",  "almost", "synthie"};

// Names are stored as UTF-8, so a name such as "käfer" has more bytes than characters, and the
// 32-byte button label counts bytes.
const char* const kCrash[] = {"cyclone", "glass rain", "solar flare", "nebula", "serpent",
                              "baby",    "blunt",      "swish",       "tixo",   "honeybee",
                              "käfer",   "plate",      "strom",       "schock", "sticker",
                              "hunk",    "splash",     "surge",       "let it", "bitcrush"};

const char* const kNoise[] = {"tok",   "itsy bitsy", "otrivin", "bells", "rain",    "menu",       "scrubs",
                              "stir",  "rattle",     "static",  "piu",   "lumbra",  "grolly mux", "selwik",
                              "jorro", "pavlet",     "broom",   "hers",  "gschirr", "flux",       "gong"};

const char* const kExperimental[] = {"error", "sparkles",    "sweep",      "kink",   "treffa", "sheet",
                                     "tron",  "flicker",     "watermelon", "vantor", "zirr",   "bike",
                                     "retro", "bright zapp", "tik",        "wood",   "64",     "doing"};

const char* const kEffect[] = {"purr",      "wupper bubble", "zapp",    "sandy", "tight",
                               "succulent", "spring",        "beatbox", "couch", "alaska",
                               "bend",      "plimmet",       "slurp",   "hut",   "splurge"};

// Each span refers to its array without copying it. This order decides which list
// PresetsByCategory()[c] returns, and the bar shows kPresetCategoryNames[c] for that list.
const std::array<PresetCategoryList, kNumPresetCategories> kPresetsByCategory = {
    PresetCategoryList(kClosed), PresetCategoryList(kOpen),  PresetCategoryList(kRide),
    PresetCategoryList(kCrash),  PresetCategoryList(kNoise), PresetCategoryList(kExperimental),
    PresetCategoryList(kEffect)};
} // namespace

const std::array<PresetCategoryList, kNumPresetCategories>& PresetsByCategory()
{
  // Returns a reference to the single table built from the lists above, so callers may keep the
  // reference.
  return kPresetsByCategory;
}
