// The instrument's configuration record and its 51 parameters as hosts and the editor see them.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VellacornQuillon.h"

using iplug::IParam;

// The record is built from the two counts passed in, and every other field is fixed. The last two
// checks pass 3 and 7 to show that both counts go straight through, so 51 and 143 are not built
// into the record.
TEST(ConfigurationTest, RecordHoldsTheInstrumentsConstants)
{
  const iplug::PluginConfiguration c = BuildPluginConfiguration(51, 143);
  EXPECT_EQ(c.nParams, 51);
  EXPECT_EQ(c.nPresets, 143);
  EXPECT_STREQ(c.channelIOStr, "0-2");
  EXPECT_STREQ(c.pluginName, "Vellacorn Quillon");
  EXPECT_STREQ(c.productName, "Vellacorn Quillon");
  EXPECT_STREQ(c.mfrName, "Vellacorn");
  EXPECT_EQ(c.vendorVersion, 0x10000);
  EXPECT_EQ(c.uniqueID, 0x5A655057);
  EXPECT_EQ(c.mfrID, 0x564C514E); // 'V' 'L' 'Q' 'N'
  EXPECT_EQ(c.latency, 0);
  EXPECT_TRUE(c.plugDoesMidiIn);
  EXPECT_FALSE(c.plugDoesMidiOut);
  EXPECT_FALSE(c.plugDoesMPE);
  EXPECT_FALSE(c.plugDoesChunks);
  EXPECT_EQ(c.plugType, 1);
  EXPECT_TRUE(c.plugHasUI);
  // The width may run from half the default 1100 (550) up to four times it (4400). The height
  // range of 80 to 1600 is set on its own and is not tied to the default 640.
  EXPECT_EQ(c.plugWidth, 1100);
  EXPECT_EQ(c.plugHeight, 640);
  EXPECT_EQ(c.plugMinWidth, 550);
  EXPECT_EQ(c.plugMaxWidth, 4400);
  EXPECT_EQ(c.plugMinHeight, 80);
  EXPECT_EQ(c.plugMaxHeight, 1600);
  EXPECT_FALSE(c.plugHostResize);
  EXPECT_STREQ(c.bundleID, "");
  EXPECT_EQ(BuildPluginConfiguration(3, 7).nParams, 3);
  EXPECT_EQ(BuildPluginConfiguration(3, 7).nPresets, 7);
}

// One plugin instance is shared by every test in the suite: SetUpTestSuite builds it once and
// TearDownTestSuite frees it. The tests only read it through const parameter pointers, so their
// order does not change their results.
class ParameterTableTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite() { plugin = std::make_unique<VellacornQuillon>(iplug::InstanceInfo{}); }
  static void TearDownTestSuite() { plugin.reset(); }
  static std::unique_ptr<VellacornQuillon> plugin;
};
// A static member declared in the class needs this definition outside it.
std::unique_ptr<VellacornQuillon> ParameterTableTest::plugin;

// Row i describes parameter i. The kind letter picks which type, maximum and label checks apply,
// and whether the continuous or the stepped defaults are expected.
TEST_F(ParameterTableTest, EveryParameterHasItsNameKindGroupAndTexts)
{
  // 'e' enumeration, 'c' continuous, 'b' on/off, 'i' integer; texts: items, or off then on.
  const struct
  {
    const char* name;
    char kind;
    const char* group;
    std::vector<std::string> texts;
  } rows[] = {
      {"type", 'e', "tone", {"copper", "iron", "lead", "tin", "platinum", "aluminium"}},
      {"amp volume", 'c', "tone", {}},
      {"amp decay", 'c', "tone", {}},
      {"amp curve", 'c', "tone", {}},
      {"stero width", 'c', "tone", {}},
      {"tone", 'c', "tone", {}},
      {"mod", 'c', "tone", {}},
      {"filter freq", 'c', "tone", {}},
      {"filter width", 'c', "tone", {}},
      {"filter env depth", 'c', "tone", {}},
      {"type", 'e', "noise", {"white", "pink", "magenta", "silver", "black", "yellow", "ultraviolet"}},
      {"noise volume", 'c', "noise", {}},
      {"noise amp decay", 'c', "noise", {}},
      {"noise amp env curve", 'c', "noise", {}},
      {"noise stereo width", 'c', "noise", {}},
      {"noise filter freq", 'c', "noise", {}},
      {"noise filter width", 'c', "noise", {}},
      {"noise filter env depth", 'c', "noise", {}},
      {"click on/off", 'b', "click", {"click off", "click on"}},
      {"click type", 'e', "click", {"noise", "sweep", "fm"}},
      {"click volume", 'c', "click", {}},
      {"click tone", 'c', "click", {}},
      {"click decay", 'c', "click", {}},
      {"vovel on/off", 'b', "vovel", {"vovel off", "vovel on"}},
      {"vovel type", 'e', "vovel", {"hoot", "holler", "wail", "yell"}},
      {"vovel tone", 'c', "vovel", {}},
      {"vovel env", 'c', "vovel", {}},
      {"vovel attack", 'c', "vovel", {}},
      {"vovel decay", 'c', "vovel", {}},
      {"ring on/off", 'b', "ring", {"ring off", "ring on"}},
      {"ring type", 'e', "ring", {"chime", "clang", "clatter", "jangle"}},
      {"ring vol", 'c', "ring", {}},
      {"ring tone", 'c', "ring", {}},
      {"ring length", 'c', "ring", {}},
      {"resonance on/off", 'b', "resonance", {"resonance off", "resonance on"}},
      {"resonance vol", 'c', "resonance", {}},
      {"resonance type", 'e', "resonance", {"dark", "tinny", "rattly ", "rich"}},
      {"resonance tone", 'c', "resonance", {}},
      {"resonance decay", 'c', "resonance", {}},
      {"ring mod on/off", 'b', "color", {"ring mod off", "ring mod on"}},
      {"ring mod", 'c', "color", {}},
      {"filter on/off", 'b', "color", {"filter off", "filter on"}},
      {"filter", 'c', "color", {}},
      {"drive on/off", 'b', "color", {"drive off", "drive on"}},
      {"drive", 'c', "drive", {}},
      {"master volume", 'c', "menu", {}},
      {"pitch", 'c', "menu", {}},
      {"note in", 'b', "noise", {"manual pitch", "note in"}},
      {"velocity", 'e', "menu", {"off", "volume", "tone", "metal decay", "noise decay", "mtl + ns dec"}},
      {"presetCategory", 'i', "", {}},
      {"preset", 'i', "", {}},
  };
  // Both counts must be 51 before the loop, so that rows[i] and GetParam(i) cannot run past the
  // end. ASSERT stops the test here rather than reading out of range.
  ASSERT_EQ(std::size(rows), 51u);
  ASSERT_EQ(plugin->NParams(), 51);
  for (int i = 0; i < 51; ++i)
  {
    const auto& r = rows[i];
    const IParam* p = plugin->GetParam(i);
    SCOPED_TRACE(std::to_string(i) + " " + r.name);
    ASSERT_NE(p, nullptr);
    // Names, groups and texts are compared byte for byte, so each must match as written, trailing
    // spaces included.
    EXPECT_STREQ(p->GetName(), r.name);
    EXPECT_STREQ(p->GetGroup(), r.group);
    // Every parameter shares the minimum 0, the linear shape and the unit 21, whatever its kind.
    EXPECT_EQ(p->GetMin(), 0.0);
    EXPECT_EQ(p->GetShape(), IParam::kShapeLinear);
    EXPECT_EQ(p->GetUnit(), 21);
    ASSERT_EQ(p->NDisplayTexts(), static_cast<int>(r.texts.size()));
    for (int t = 0; t < p->NDisplayTexts(); ++t)
    {
      // The value is seeded with -1, so the next check fails if GetDisplayTextAtIdx leaves it
      // unwritten. Text t must sit at value t, which places the texts at 0, 1, 2 and so on.
      double value = -1;
      EXPECT_EQ(std::string(p->GetDisplayTextAtIdx(t, &value)), r.texts[t]);
      EXPECT_EQ(value, t);
    }
    switch (r.kind)
    {
    case 'e':
      EXPECT_EQ(p->Type(), IParam::kTypeEnum);
      // An enumeration of n items ends at n - 1. The six metals, for example, give a maximum of 5.
      EXPECT_EQ(p->GetMax(), r.texts.size() - 1.0);
      EXPECT_STREQ(p->GetLabel(), "");
      break;
    case 'b':
      EXPECT_EQ(p->Type(), IParam::kTypeBool);
      EXPECT_EQ(p->GetMax(), 1.0);
      EXPECT_STREQ(p->GetLabel(), r.name);
      break;
    case 'i':
      EXPECT_EQ(p->Type(), IParam::kTypeInt);
      EXPECT_EQ(p->GetMax(), 100.0);
      EXPECT_STREQ(p->GetLabel(), "preset");
      break;
    default:
      EXPECT_EQ(p->Type(), IParam::kTypeDouble);
      EXPECT_EQ(p->GetMax(), 1.0);
      EXPECT_STREQ(p->GetLabel(), "");
    }
    // Continuous parameters step by 0.01, default to 0.5 and show two decimals. Every stepped kind
    // steps by 1, defaults to 0 and shows none. Only the integers cannot be automated.
    const bool continuous = r.kind == 'c';
    EXPECT_EQ(p->GetStep(), continuous ? 0.01 : 1.0);
    EXPECT_EQ(p->GetDefault(), continuous ? 0.5 : 0.0);
    EXPECT_EQ(p->GetDefault(true), continuous ? 0.5 : 0.0);
    EXPECT_EQ(p->GetStepped(), !continuous);
    EXPECT_EQ(p->GetDisplayPrecision(), continuous ? 2 : 0);
    EXPECT_EQ(p->GetCanAutomate(), r.kind != 'i');
  }
  // Indices just past either end give null rather than a parameter.
  EXPECT_EQ(plugin->GetParam(51), nullptr);
  EXPECT_EQ(plugin->GetParam(-1), nullptr);
}

TEST_F(ParameterTableTest, GroupsBecomeNineUnitsAndTheIntegersSitInTheRoot)
{
  // These names match the order in which each group first appears in the table.
  const char* groups[] = {"tone", "noise", "click", "vovel", "ring", "resonance", "color", "drive", "menu"};
  ASSERT_EQ(plugin->NParamGroups(), 9);
  for (int g = 0; g < 9; ++g)
    EXPECT_STREQ(plugin->GetParamGroupName(g), groups[g]);
  // A unit ID is the group's index plus one. noise (1) gives 2, color (6) gives 7, drive (7) gives
  // 8 and menu (8) gives 9, while an empty group gives 0. "note in" comes late in the table but
  // belongs to noise, so its unit follows its group and not its position.
  EXPECT_EQ(plugin->GetParamUnitID(kParamNoteIn), 2);
  EXPECT_EQ(plugin->GetParamUnitID(kParamDriveOnOff), 7);
  EXPECT_EQ(plugin->GetParamUnitID(kParamDrive), 8);
  EXPECT_EQ(plugin->GetParamUnitID(kParamVelocity), 9);
  EXPECT_EQ(plugin->GetParamUnitID(kParamPresetCategory), 0);
  EXPECT_EQ(plugin->GetParamUnitID(kParamPreset), 0);
}

TEST_F(ParameterTableTest, ConversionsOfTheInstrumentsParameters)
{
  const IParam* type = plugin->GetParam(kParamMetalType);
  // With six items the normalised 0.5 scales to 0.5 * 5 = 2.5, which rounds up to 3, the fourth
  // item "tin".
  EXPECT_EQ(type->FromNormalized(0.5), 3.0);
  EXPECT_STREQ(type->GetDisplayText(type->FromNormalized(0.5)), "tin");
  const IParam* onOff = plugin->GetParam(kParamClickOnOff);
  // The on/off switch turns on at half: 0.5 gives 1, and 0.49 gives 0.
  EXPECT_EQ(onOff->FromNormalized(0.5), 1.0);
  EXPECT_EQ(onOff->FromNormalized(0.49), 0.0);
  const IParam* cont = plugin->GetParam(kParamMetalAmpVolume);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct
  {
    double in, out;
  } continuous[] = {{0.123456, 0.123456}, {1.7, 1.0}, {-0.2, 0.0}, {nan, 0.0}, {0.2755, 0.2755}};
  for (const auto& r : continuous)
  {
    EXPECT_EQ(cont->Constrain(r.in), r.out) << r.in;
    EXPECT_EQ(cont->ToNormalized(r.out), r.out); // 0..1: normalised equals plain
  }
  const IParam* velocity = plugin->GetParam(kParamVelocity);
  // Velocity has six items, so 7 clamps to the maximum of 5. The value 2.5 rounds to 3, and 3
  // normalises to 3 / 5 = 0.6. Metal type 2 likewise gives 2 / 5 = 0.4.
  EXPECT_EQ(velocity->Constrain(7), 5.0);
  EXPECT_STREQ(velocity->GetDisplayText(5), "mtl + ns dec");
  EXPECT_EQ(velocity->Constrain(2.5), 3.0);
  EXPECT_STREQ(velocity->GetDisplayText(3), "metal decay");
  EXPECT_DOUBLE_EQ(velocity->ToNormalized(3), 0.6);
  EXPECT_DOUBLE_EQ(plugin->GetParam(kParamMetalType)->ToNormalized(2), 0.4);
  for (int index : {kParamPresetCategory, kParamPreset})
  {
    const IParam* p = plugin->GetParam(index);
    // The integers run from 0 to 100, so each k maps to k / 100 and back with nothing lost. The
    // normalised 0.03 lands on 3.
    for (int k = 0; k <= 100; ++k)
    {
      ASSERT_EQ(p->FromNormalized(k / 100.0), k) << k;
      ASSERT_EQ(p->ToNormalized(k), k / 100.0) << k;
    }
    EXPECT_EQ(p->FromNormalized(0.03), 3.0);
  }
  // Enumerations map item i to i / (n - 1) and back.
  for (int index : {kParamMetalType, kParamNoiseType, kParamClickType, kParamVovelType, kParamRingType,
                    kParamResonanceType, kParamVelocity})
  {
    const IParam* p = plugin->GetParam(index);
    // The loop is bounded by each parameter's own maximum, so each enumeration is checked over
    // exactly its items.
    for (int i = 0; i <= p->GetMax(); ++i)
      EXPECT_EQ(p->FromNormalized(p->ToNormalized(i)), i) << p->GetName() << " " << i;
  }
}
