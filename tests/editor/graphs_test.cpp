// The envelope and filter graphs: the exact geometry they draw from their parameters' plain values, what a
// disabled graph draws, and how they stay linked to their parameters.
#include "DecayEnvControl.h"
#include "FilterGraphControl.h"
#include "IEditorDelegate.h"
#include "IGraphics.h"
#include "IParam.h"
#include "RecordingBackend.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace iplug::igraphics;

namespace
{

// Seventeen continuous parameters from 0 to 1 with default 0.5, like the sections' graph parameters.
class GraphDelegate : public iplug::IEditorDelegate
{
public:
  GraphDelegate() : IEditorDelegate(17)
  {
    for (int i = 0; i < NParams(); ++i)
      mParams[size_t(i)]->InitDouble(("p" + std::to_string(i)).c_str(), 0.5, 0.0, 1.0, 0.001);
  }
  void Set(int i, double v) { GetParam(i)->Set(v); }
};

constexpr IColor kInk{255, 0, 0, 0};
constexpr IColor kOther{200, 10, 20, 30};

// The graphs where the editor puts the metal section's: the envelope's frame is x 35..255, y 105..175, the
// filter's x 315..395 (w = 80), y 105..175.
class GraphFixture : public ::testing::Test
{
protected:
  GraphDelegate delegate;
  IGraphics g{&delegate, 1100, 640};
  RecordingBackend recorder;
  DecayEnvControl* env = nullptr;
  FilterGraphControl* filter = nullptr;

  void SetUp() override
  {
    g.SetBackend(&recorder);
    env = static_cast<DecayEnvControl*>(
        g.AttachControl(new DecayEnvControl({30, 100, 260, 180}, kInk, delegate.GetParam(2),
                                            delegate.GetParam(1), delegate.GetParam(3), 2, 1, 3)));
    filter = static_cast<FilterGraphControl*>(g.AttachControl(new FilterGraphControl(
        {310, 100, 400, 180}, kInk, delegate.GetParam(7), delegate.GetParam(8), 7, 8)));
  }
  std::vector<DrawCall> DrawOnly(IControl& c)
  {
    recorder.calls.clear();
    c.Draw(g);
    return recorder.calls;
  }
};

struct Pt
{
  float x, y;
};

void ExpectLine(const DrawCall& c, Pt a, Pt b, const char* what)
{
  EXPECT_EQ(c.op, DrawCall::Op::Line) << what;
  EXPECT_NEAR(c.bounds.L, a.x, 1e-3) << what;
  EXPECT_NEAR(c.bounds.T, a.y, 1e-3) << what;
  EXPECT_NEAR(c.bounds.R, b.x, 1e-3) << what;
  EXPECT_NEAR(c.bounds.B, b.y, 1e-3) << what;
}

void ExpectDot(const DrawCall& c, Pt p, const char* what)
{
  EXPECT_EQ(c.op, DrawCall::Op::Circle) << what;
  EXPECT_NEAR(c.bounds.L, p.x, 1e-3) << what;
  EXPECT_NEAR(c.bounds.T, p.y, 1e-3) << what;
}

TEST_F(GraphFixture, EnvelopeRunsAttackFifteenDecaySegmentsEachWithItsDotTailThenFourCornerDots)
{
  // (decay, volume, curve) -> exponent of the decay shape; volume above 0 throughout.
  struct Case
  {
    double decay, volume, curve, exponent;
  } cases[] = {
      {0.5, 0.5, 0.5, 1.0}, // straight decay to the middle
      {1.0, 1.0, 0.0, 1.5}, // slow start
      {0.2, 0.8, 1.0, 0.5}, // fast start
      {0.0, 0.3, 0.5, 1.0}, // no decay length: every segment on x = x0
  };
  for (const Case& c : cases)
  {
    delegate.Set(2, c.decay);
    delegate.Set(1, c.volume);
    delegate.Set(3, c.curve);
    const float peakY = float(175.0 - 70.0 * c.volume);
    const float endX = float(35.0 + 220.0 * c.decay);
    const auto calls = DrawOnly(*env);
    ASSERT_EQ(calls.size(), 1u + 2u * 15u + 1u + 4u) << c.decay << " " << c.volume << " " << c.curve;

    ExpectLine(calls[0], {35, 175}, {35, peakY}, "attack");
    Pt prev{35, peakY};
    for (int k = 1; k <= 15; ++k)
    {
      const double t = k / 15.0;
      const Pt p{float(35.0 + (endX - 35.0) * t), float(peakY + (175.0 - peakY) * std::pow(t, c.exponent))};
      ExpectLine(calls[size_t(2 * k - 1)], prev, p, "decay segment");
      ExpectDot(calls[size_t(2 * k)], p, "segment dot");
      prev = p;
    }
    EXPECT_NEAR(prev.x, endX, 1e-3);
    EXPECT_NEAR(prev.y, 175.f, 1e-3);
    ExpectLine(calls[31], {endX, 175}, {255, 175}, "tail");
    ExpectDot(calls[32], {35, 175}, "start");
    ExpectDot(calls[33], {35, peakY}, "peak");
    ExpectDot(calls[34], {endX, 175}, "decay end");
    ExpectDot(calls[35], {255, 175}, "end");
  }
}

TEST_F(GraphFixture, EnvelopeCurveBendsTheDecayAboveOrBelowTheStraightLine)
{
  delegate.Set(2, 1.0);
  delegate.Set(1, 1.0);
  struct Case
  {
    double curve;
    int sign; // of (segment point y - straight line y) at mid-decay; larger y is lower on screen
  } cases[] = {{0.0, -1}, {0.25, -1}, {0.5, 0}, {0.75, 1}, {1.0, 1}};
  for (const Case& c : cases)
  {
    delegate.Set(3, c.curve);
    const auto calls = DrawOnly(*env);
    ASSERT_EQ(calls.size(), 36u);
    // The dot after segment 7 sits at t = 7/15; the straight decay from (35, 105) to (255, 175) passes there
    // at y = 105 + 70 * 7/15.
    const float y = calls[14].bounds.T;
    const float straight = float(105.0 + 70.0 * 7.0 / 15.0);
    if (c.sign == 0)
      EXPECT_NEAR(y, straight, 1e-3);
    else
      EXPECT_GT(c.sign * (y - straight), 1.f) << c.curve;
  }
}

TEST_F(GraphFixture, EnvelopeAtVolumeZeroDrawsOneBottomLineAndOnlyTheCornerDots)
{
  delegate.Set(1, 0.0);
  delegate.Set(2, 0.4);
  const float endX = float(35.0 + 220.0 * 0.4);
  const auto calls = DrawOnly(*env);
  ASSERT_EQ(calls.size(), 7u);
  ExpectLine(calls[0], {35, 175}, {35, 175}, "attack without length");
  ExpectLine(calls[1], {35, 175}, {endX, 175}, "decay along the bottom");
  ExpectLine(calls[2], {endX, 175}, {255, 175}, "tail");
  ExpectDot(calls[3], {35, 175}, "start");
  ExpectDot(calls[4], {35, 175}, "peak");
  ExpectDot(calls[5], {endX, 175}, "decay end");
  ExpectDot(calls[6], {255, 175}, "end");
}

TEST_F(GraphFixture, FilterTrapezoidFollowsFrequencyAndWidthWithItsTopLeaningLeft)
{
  // x0 = 315, x1 = 395, w = 80: cx = 335 + 40 * freq, bw = (0.2 + 0.8 * width) * 80.
  struct Case
  {
    double freq, width;
    float p2, p3, p4, p5;
  } cases[] = {
      {0.5, 0.5, 343.f, 347.8f, 359.8f, 367.f}, // defaults: centred, bw = 0.6 w
      {1.0, 1.0, 355.f, 363.f, 383.f, 395.f},   // right foot on x1
      {0.0, 1.0, 315.f, 323.f, 343.f, 355.f},   // left foot on x0
      {0.0, 0.0, 331.f, 332.6f, 336.6f, 339.f}, // narrowest band at the left
      {1.0, 0.0, 371.f, 372.6f, 376.6f, 379.f}, // narrowest band at the right
  };
  for (const Case& c : cases)
  {
    delegate.Set(7, c.freq);
    delegate.Set(8, c.width);
    const auto calls = DrawOnly(*filter);
    ASSERT_EQ(calls.size(), 11u);
    const Pt p[6] = {{315, 175}, {c.p2, 175}, {c.p3, 105}, {c.p4, 105}, {c.p5, 175}, {395, 175}};
    for (int i = 0; i < 5; ++i)
      ExpectLine(calls[size_t(i)], p[i], p[i + 1], "edge");
    for (int i = 0; i < 6; ++i)
      ExpectDot(calls[size_t(5 + i)], p[i], "corner");
  }
}

TEST_F(GraphFixture, GraphsDrawInTheirColourWithoutBlendAtFixedThicknesses)
{
  auto* other = g.AttachControl(
      new FilterGraphControl({0, 0, 50, 50}, kOther, delegate.GetParam(15), delegate.GetParam(16), 15, 16));
  for (IControl* c : {static_cast<IControl*>(env), static_cast<IControl*>(filter), other})
  {
    const IColor expected = c == other ? kOther : kInk;
    for (const DrawCall& call : DrawOnly(*c))
    {
      EXPECT_EQ(call.color, expected);
      EXPECT_FALSE(call.hasBlend);
      if (call.op == DrawCall::Op::Line)
        EXPECT_FLOAT_EQ(call.thickness, 10.f);
      else
      {
        ASSERT_EQ(call.op, DrawCall::Op::Circle);
        EXPECT_FLOAT_EQ(call.bounds.R, 2.5f);
        EXPECT_FLOAT_EQ(call.thickness, 5.f);
      }
    }
  }
}

TEST_F(GraphFixture, DisabledOrParameterlessGraphsDrawNothing)
{
  env->SetDisabled(true);
  filter->SetDisabled(true);
  EXPECT_TRUE(DrawOnly(*env).empty());
  EXPECT_TRUE(DrawOnly(*filter).empty());

  DecayEnvControl bareEnv({0, 0, 50, 50}, kInk, nullptr, nullptr, nullptr, 2, 1, 3);
  FilterGraphControl bareFilter({0, 0, 50, 50}, kInk, delegate.GetParam(7), nullptr, 7, 8);
  EXPECT_TRUE(DrawOnly(bareEnv).empty());
  EXPECT_TRUE(DrawOnly(bareFilter).empty());
}

TEST_F(GraphFixture, GraphsAreLinkedToTheirParametersInOrderForRedrawAndDoubleClickReset)
{
  ASSERT_EQ(env->NVals(), 3);
  EXPECT_EQ(env->GetParamIdx(0), 2);
  EXPECT_EQ(env->GetParamIdx(1), 1);
  EXPECT_EQ(env->GetParamIdx(2), 3);
  ASSERT_EQ(filter->NVals(), 2);
  EXPECT_EQ(filter->GetParamIdx(0), 7);
  EXPECT_EQ(filter->GetParamIdx(1), 8);

  // A new value of any one linked parameter marks its graph for redrawing, and only its graph.
  for (int idx : {1, 2, 3})
  {
    env->SetClean();
    filter->SetClean();
    g.SendParamValueFromDelegate(idx, 0.9 - 0.1 * idx);
    EXPECT_TRUE(env->IsDirty()) << idx;
    EXPECT_FALSE(filter->IsDirty()) << idx;
  }
  filter->SetClean();
  g.SendParamValueFromDelegate(8, 0.1);
  EXPECT_TRUE(filter->IsDirty());

  // A double click on a graph puts every parameter it shows back to its default.
  for (int idx : {1, 2, 3, 7, 8})
    delegate.Set(idx, 0.9);
  g.OnMouseDblClick(100, 140, IMouseMod());
  g.OnMouseDblClick(350, 140, IMouseMod());
  for (int idx : {1, 2, 3, 7, 8})
    EXPECT_DOUBLE_EQ(delegate.GetParam(idx)->Value(), 0.5) << idx;
}

} // namespace
