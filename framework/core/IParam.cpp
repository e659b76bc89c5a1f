/*
 * Declares a parameter and converts between plain and normalised values. Every Init function goes
 * through Declare, which cuts texts, widens a range narrower than one step, derives the display
 * precision from the step and stores the constrained default. Constrain gates every stored value,
 * and both conversions pass through it.
 */
#include "IParam.h"

#include <cmath>
#include <cstdio>

namespace iplug
{

namespace
{
std::string CutText(const char* text)
{
  std::string s = text ? text : "";
  // A null text becomes empty, and a longer text keeps only its first kMaxTextLength characters.
  if (s.size() > static_cast<size_t>(IParam::kMaxTextLength)) s.resize(IParam::kMaxTextLength);
  return s;
}

// Smallest p in 0..6 for which step * 10^p is a whole number.
int PrecisionOfStep(double step)
{
  double scaled = step;
  for (int p = 0; p < 6; ++p)
  {
    // The relative tolerance absorbs binary rounding. With step 0.25, neither 0.25 nor 2.5 is
    // whole but 25 is, so p is 2; step 1 gives 0.
    if (std::fabs(scaled - std::round(scaled)) <= 1e-9 * std::fmax(1.0, std::fabs(scaled))) return p;
    scaled *= 10.0;
  }
  return 6;
}
} // namespace

void IParam::Declare(EParamType type, const char* name, double defaultValue, double minValue, double maxValue,
                     double step, const char* label, int flags, const char* group)
{
  mType = type;
  mName = CutText(name);
  mLabel = CutText(label);
  mGroup = CutText(group);
  mMin = minValue;
  // With min 5, max 5 and step 1, the stored maximum becomes 6.
  mStep = step;
  // A range narrower than one step would make the normalised value divide by zero.
  mMax = std::fmax(maxValue, minValue + step);
  mFlags = flags;
  mDisplayPrecision = PrecisionOfStep(step);
  mDisplayTexts.clear();
  // The default is constrained last because Constrain reads the range, step and flags set above.
  mDefault = Constrain(defaultValue);
  mValue.store(mDefault, std::memory_order_release);
}

void IParam::InitBool(const char* name, bool defaultValue, const char* label, int flags, const char* group,
                      const char* offText, const char* onText)
{
  Declare(kTypeBool, name, defaultValue ? 1.0 : 0.0, 0.0, 1.0, 1.0, label, flags | kFlagStepped, group);
  SetDisplayText(0.0, offText);
  SetDisplayText(1.0, onText);
}

void IParam::InitEnum(const char* name, int defaultValue, std::initializer_list<const char*> items, int flags,
                      const char* group)
{
  InitEnum(name, defaultValue, items.begin(), static_cast<int>(items.size()), flags, group);
}

void IParam::InitEnum(const char* name, int defaultValue, const char* const* items, int nItems, int flags,
                      const char* group)
{
  // With no items the range is 0..0, which Declare widens to 0..1.
  const double last = nItems > 0 ? static_cast<double>(nItems - 1) : 0.0;
  Declare(kTypeEnum, name, defaultValue, 0.0, last, 1.0, "", flags | kFlagStepped, group);
  for (int i = 0; i < nItems; ++i)
    SetDisplayText(static_cast<double>(i), items[i]);
}

void IParam::InitInt(const char* name, int defaultValue, int minValue, int maxValue, const char* label,
                     int flags, const char* group)
{
  Declare(kTypeInt, name, defaultValue, minValue, maxValue, 1.0, label, flags | kFlagStepped, group);
}

void IParam::InitDouble(const char* name, double defaultValue, double minValue, double maxValue, double step,
                        const char* label, int flags, const char* group)
{
  // The stepped flag is masked out, so continuous values are never snapped to the step.
  Declare(kTypeDouble, name, defaultValue, minValue, maxValue, step, label, flags & ~kFlagStepped, group);
}

double IParam::Constrain(double plainValue) const
{
  // fmin/fmax would pass NaN through as a bound; a NaN from a host or a state is taken as the minimum.
  if (std::isnan(plainValue)) return mMin;
  double v = plainValue;
  if ((mFlags & kFlagStepped) && mStep > 0.0)
    v = std::round(v / mStep) * mStep; // std::round takes halves away from zero
  return std::fmax(mMin, std::fmin(mMax, v));
}

double IParam::ToNormalized(double plainValue) const
{
  // On the range 20..20000, not stepped, 10010 gives 9990 / 19980 = 0.5.
  const double n = (Constrain(plainValue) - mMin) / (mMax - mMin);
  return std::fmax(0.0, std::fmin(1.0, n));
}

double IParam::FromNormalized(double normalizedValue) const
{
  // On the range 0..10, n = 1.5 gives 15, which Constrain clamps to 10.
  return Constrain(mMin + normalizedValue * (mMax - mMin));
}

const char* IParam::GetDisplayTextAtIdx(int idx, double* value) const
{
  if (idx < 0 || idx >= NDisplayTexts()) return nullptr;
  if (value) *value = mDisplayTexts[idx].value;
  return mDisplayTexts[idx].text.c_str();
}

const char* IParam::GetDisplayText(double plainValue) const
{
  for (const DisplayText& entry : mDisplayTexts)
    if (entry.value == plainValue) return entry.text.c_str();
  return nullptr;
}

std::string IParam::GetDisplay(double plainValue) const
{
  if (const char* text = GetDisplayText(plainValue)) return text;
  char buffer[64];
  // Precision 2 prints 0.25 as 0.25 and 3 as 3.00.
  std::snprintf(buffer, sizeof buffer, "%.*f", mDisplayPrecision, plainValue);
  return buffer;
}

void IParam::SetDisplayText(double plainValue, const char* text)
{
  for (DisplayText& entry : mDisplayTexts)
    if (entry.value == plainValue)
    {
      entry.text = CutText(text);
      return;
    }
  mDisplayTexts.push_back({plainValue, CutText(text)});
}

} // namespace iplug
