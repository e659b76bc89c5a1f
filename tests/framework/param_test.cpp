// Parameter objects: declaration by kind, constraining, conversions and texts.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "IParam.h"

using iplug::IParam;

namespace
{
// NaN and infinity are fed to Constrain and the normalisation to show that no non-finite value
// survives either.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
} // namespace

TEST(IParamTest, DeclarationsFillRangeStepFlagsAndDefault)
{
  IParam onOff, items, integer, cont;
  onOff.InitBool("switch", true, "switch", 0, "grp", "is off", "is on");
  items.InitEnum("choice", 7, {"a", "b", "c"}, 0, "grp");
  // kFlagCannotAutomate is what makes GetCanAutomate false in the integer row below.
  integer.InitInt("count", 3, 0, 100, "preset", IParam::kFlagCannotAutomate, "");
  // kFlagStepped is passed to a continuous parameter, yet its row expects GetStepped false.
  cont.InitDouble("level", 0.5, 0.0, 1.0, 0.01, "", IParam::kFlagStepped, "grp");

  // Row: the state each declaration must produce, checked field by field in the loop.
  struct Row
  {
    const IParam* param;
    IParam::EParamType type;
    double min, max, step, def;
    bool stepped, canAutomate;
    int precision;
  } rows[] = {
      {&onOff, IParam::kTypeBool, 0, 1, 1, 1, true, true, 0},
      {&items, IParam::kTypeEnum, 0, 2, 1, 2, true, true, 0}, // default 7 constrained into the range
      {&integer, IParam::kTypeInt, 0, 100, 1, 3, true, false, 0},
      {&cont, IParam::kTypeDouble, 0, 1, 0.01, 0.5, false, true, 2}, // continuous is never stepped
  };
  for (const Row& r : rows)
  {
    SCOPED_TRACE(r.param->GetName());
    EXPECT_EQ(r.param->Type(), r.type);
    EXPECT_EQ(r.param->GetMin(), r.min);
    EXPECT_EQ(r.param->GetMax(), r.max);
    EXPECT_EQ(r.param->GetStep(), r.step);
    EXPECT_EQ(r.param->GetDefault(), r.def);
    EXPECT_EQ(r.param->Value(), r.def);
    EXPECT_EQ(r.param->GetStepped(), r.stepped);
    EXPECT_EQ(r.param->GetCanAutomate(), r.canAutomate);
    EXPECT_EQ(r.param->GetDisplayPrecision(), r.precision);
    EXPECT_EQ(r.param->GetUnit(), 21);
    EXPECT_EQ(r.param->GetShape(), IParam::kShapeLinear);
  }
  EXPECT_STREQ(onOff.GetDisplayText(0.0), "is off");
  EXPECT_STREQ(onOff.GetDisplayText(1.0), "is on");
  // Display texts are looked up by index; one past the last of the three items gives null.
  EXPECT_STREQ(items.GetDisplayTextAtIdx(2), "c");
  EXPECT_EQ(items.GetDisplayTextAtIdx(3), nullptr);
  // An integer declaration has no display texts at all.
  EXPECT_EQ(integer.NDisplayTexts(), 0);
}

// A maximum that does not lie above the minimum is raised to one step above it. A single item
// gives max 1, the flat 0.3..0.3 with step 0.1 gives 0.4, and the inverted 5..2 gives 6.
TEST(IParamTest, StoredMaximumIsAtLeastOneStepAboveMinimum)
{
  IParam single, flat, inverted;
  single.InitEnum("one item", 0, {"only"});
  flat.InitDouble("flat", 0.3, 0.3, 0.3, 0.1);
  inverted.InitInt("inverted", 0, 5, 2);
  EXPECT_EQ(single.GetMax(), 1.0);
  EXPECT_DOUBLE_EQ(flat.GetMax(), 0.4);
  EXPECT_EQ(inverted.GetMax(), 6.0);
  // The normalised value stays finite even for these ranges.
  EXPECT_EQ(single.ToNormalized(0.0), 0.0);
  EXPECT_TRUE(std::isfinite(flat.ToNormalized(0.3)));
}

// Precision is the fewest decimals d for which step times 10^d is whole: 0.25 needs d = 2 (giving
// 25), and 0.3333 needs 4. The table expects 6 for 1e-7.
TEST(IParamTest, DisplayPrecisionIsSmallestWholeScaling)
{
  const struct
  {
    double step;
    int precision;
  } rows[] = {{1.0, 0}, {0.5, 1}, {0.01, 2}, {0.25, 2}, {0.001, 3}, {0.0001, 4}, {1e-7, 6}, {0.3333, 4}};
  for (const auto& r : rows)
  {
    IParam p;
    p.InitDouble("x", 0.0, 0.0, 10.0, r.step);
    EXPECT_EQ(p.GetDisplayPrecision(), r.precision) << "step " << r.step;
  }
}

// Stepped kinds round halves away from zero (2.5 to 3, -2.5 to -3) and then clamp; infinities
// clamp to the nearer end and NaN takes the minimum. Continuous values are only clamped, keeping
// -0.0 and values off the step.
TEST(IParamTest, ConstrainRoundsSteppedHalvesAwayFromZeroThenClamps)
{
  IParam stepped, cont;
  stepped.InitInt("int", 0, -10, 10);
  cont.InitDouble("cont", 0.0, -1.0, 1.0, 0.01);
  const struct
  {
    const IParam* param;
    double in, out;
  } rows[] = {
      {&stepped, 2.5, 3.0},        {&stepped, -2.5, -3.0},   {&stepped, 2.49, 2.0},  {&stepped, -0.4, 0.0},
      {&stepped, 99.0, 10.0},      {&stepped, -11.0, -10.0}, {&stepped, kInf, 10.0}, {&stepped, -kInf, -10.0},
      {&stepped, kNaN, -10.0},                            // NaN takes the minimum
      {&cont, 0.123456, 0.123456}, {&cont, 0.005, 0.005}, // not snapped to the step
      {&cont, 1.7, 1.0},           {&cont, -1.2, -1.0},      {&cont, kNaN, -1.0},    {&cont, -0.0, -0.0},
  };
  for (const auto& r : rows)
  {
    const double got = r.param->Constrain(r.in);
    EXPECT_EQ(got, r.out) << r.param->GetName() << " from " << r.in;
    EXPECT_FALSE(std::isnan(got));
  }
}

TEST(IParamTest, SetStoresConstrainedValueAndNormalisesBothWays)
{
  IParam six, onOff, cont;
  six.InitEnum("six", 0, {"a", "b", "c", "d", "e", "f"});
  onOff.InitBool("on", false);
  cont.InitDouble("c", 0.5, 0.0, 1.0, 0.01);

  // Six items span 0..5, so normalised 0.5 is 2.5, which rounds to 3; back again, 3/5 gives 0.6.
  six.SetNormalized(0.5); // 2.5 rounds to 3
  EXPECT_EQ(six.Value(), 3.0);
  EXPECT_DOUBLE_EQ(six.GetNormalized(), 0.6);
  // For a switch, normalised 0.5 rounds up to on and 0.49 rounds down to off.
  onOff.SetNormalized(0.5);
  EXPECT_EQ(onOff.Value(), 1.0);
  onOff.SetNormalized(0.49);
  EXPECT_EQ(onOff.Value(), 0.0);
  cont.SetNormalized(1.5); // n itself is not clamped, the result is
  EXPECT_EQ(cont.Value(), 1.0);
  // A NaN normalised value goes through Constrain and lands on the minimum, 0.
  cont.SetNormalized(kNaN);
  EXPECT_EQ(cont.Value(), 0.0);
  // Set clamps -3 to 0, and ToNormalized clamps as well: 7 maps to 1 and NaN to 0.
  cont.Set(-3.0);
  EXPECT_EQ(cont.GetNormalized(), 0.0);
  EXPECT_EQ(cont.ToNormalized(7.0), 1.0);
  EXPECT_EQ(cont.ToNormalized(kNaN), 0.0);
}

TEST(IParamTest, TextsAreCutTo31CharactersAndDisplayFallsBackToNumber)
{
  // Forty characters for every text; each stored copy keeps only 31.
  const std::string longText(40, 'x');
  IParam p;
  p.InitBool(longText.c_str(), false, longText.c_str(), 0, longText.c_str(), longText.c_str(), "on");
  EXPECT_EQ(std::string(p.GetName()), std::string(31, 'x'));
  EXPECT_EQ(std::string(p.GetLabel()), std::string(31, 'x'));
  EXPECT_EQ(std::string(p.GetGroup()), std::string(31, 'x'));
  EXPECT_EQ(std::string(p.GetDisplayText(0.0)), std::string(31, 'x'));

  IParam cont;
  cont.InitDouble("c", 0.5, 0.0, 1.0, 0.01);
  // Without a display text the number is printed at the step's precision, 2, so 0.257 shows as
  // "0.26".
  EXPECT_EQ(cont.GetDisplay(0.257), "0.26");
  cont.SetDisplayText(0.5, "middle");
  EXPECT_EQ(cont.GetDisplay(0.5), "middle");
  cont.SetDisplayText(0.5, "centre"); // replaces, does not add
  EXPECT_EQ(cont.NDisplayTexts(), 1);
  EXPECT_EQ(cont.GetDisplay(0.5), "centre");
}
