// One plug-in parameter: its kind, range, texts and its plain value, held as one atomic double.
#pragma once

#include <atomic>
#include <initializer_list>
#include <string>
#include <vector>

namespace iplug
{

// A parameter object. It exists without a kind until one of the Init functions declares it; declarations
// happen on the constructing (UI) thread before any other thread sees the object. After that only the value
// changes: Set and Value are lock-free and safe on any thread.
//
// Plain values are what the plug-in, its state and its sound engine use; normalised values (0 to 1) are what
// hosts and editor controls use. Every value stored is constrained first (see Constrain).
class IParam
{
public:
  enum EParamType
  {
    kTypeNone = 0,
    kTypeBool,   // on/off: 0 or 1
    kTypeInt,    // integer range with step 1
    kTypeEnum,   // index into a list of item texts
    kTypeDouble, // continuous
  };

  enum EFlags
  {
    kFlagsNone = 0,
    kFlagCannotAutomate = 0x1,
    kFlagStepped = 0x2, // values are whole multiples of the step
  };

  enum EShape
  {
    kShapeLinear = 0,
  };

  // Unit code reported to hosts for every parameter of this framework.
  static constexpr int kUnitCustom = 21;
  // Longest name, label, group or value text kept; longer texts are cut.
  static constexpr int kMaxTextLength = 31;

  IParam() = default;
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  // Declarations [ui-thread, construction only]. Each sets kind, range, step, default, flags and texts and
  // stores the constrained default as the value. The stored maximum is the larger of the declared maximum and
  // minimum + step; the display precision is the smallest p in 0..6 for which step * 10^p is whole.
  //
  // On/off: range 0..1, step 1, stepped; value texts 0 = offText, 1 = onText.
  void InitBool(const char* name, bool defaultValue, const char* label = "", int flags = 0,
                const char* group = "", const char* offText = "off", const char* onText = "on");
  // Enumeration of items.size() items: range 0..n-1, step 1, stepped, empty label; value text i = item i.
  void InitEnum(const char* name, int defaultValue, std::initializer_list<const char*> items, int flags = 0,
                const char* group = "");
  // The same from an array of nItems texts.
  void InitEnum(const char* name, int defaultValue, const char* const* items, int nItems, int flags = 0,
                const char* group = "");
  // Integer: range minValue..maxValue, step 1, stepped; no value texts.
  void InitInt(const char* name, int defaultValue, int minValue, int maxValue, const char* label = "",
               int flags = 0, const char* group = "");
  // Continuous: as declared; not stepped (values are not snapped to the step).
  void InitDouble(const char* name, double defaultValue, double minValue, double maxValue, double step,
                  const char* label = "", int flags = 0, const char* group = "");

  // Conversions [any-thread; read-only]. Constrain: NaN gives the minimum; stepped kinds round v / step to a
  // whole number (halves away from zero) and multiply back; then every kind clamps to [min, max].
  double Constrain(double plainValue) const;
  // (Constrain(v) - min) / (max - min), clamped to [0, 1].
  double ToNormalized(double plainValue) const;
  // Constrain(min + n * (max - min)); n itself is not clamped, the result is.
  double FromNormalized(double normalizedValue) const;

  // Value access [any-thread; lock-free]. Set stores the constrained value with one atomic exchange.
  void Set(double plainValue) { mValue.exchange(Constrain(plainValue), std::memory_order_acq_rel); }
  void SetNormalized(double normalizedValue) { Set(FromNormalized(normalizedValue)); }
  double Value() const { return mValue.load(std::memory_order_acquire); }
  double GetNormalized() const { return ToNormalized(Value()); }
  bool Bool() const { return Value() >= 0.5; }
  int Int() const { return static_cast<int>(Value()); }

  // Declared properties [any-thread once declared].
  EParamType Type() const { return mType; }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetRange() const { return mMax - mMin; }
  double GetStep() const { return mStep; }
  double GetDefault(bool normalized = false) const { return normalized ? ToNormalized(mDefault) : mDefault; }
  int GetDisplayPrecision() const { return mDisplayPrecision; }
  int GetFlags() const { return mFlags; }
  bool GetStepped() const { return (mFlags & kFlagStepped) != 0; }
  bool GetCanAutomate() const { return (mFlags & kFlagCannotAutomate) == 0; }
  EShape GetShape() const { return kShapeLinear; }
  int GetUnit() const { return kUnitCustom; }
  const char* GetName() const { return mName.c_str(); }
  const char* GetLabel() const { return mLabel.c_str(); }
  const char* GetGroup() const { return mGroup.c_str(); }

  // Value texts [any-thread once declared].
  int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
  // The text at position idx, with its value in *value when value is not null; null outside the list.
  const char* GetDisplayTextAtIdx(int idx, double* value = nullptr) const;
  // The text whose value equals `plainValue` exactly; null when none does.
  const char* GetDisplayText(double plainValue) const;
  // [ui-thread] The value's value text when it has one, else the number with the display precision.
  std::string GetDisplay(double plainValue) const;
  // [ui-thread] Adds or replaces the text of one value (construction only).
  void SetDisplayText(double plainValue, const char* text);

private:
  void Declare(EParamType type, const char* name, double defaultValue, double minValue, double maxValue,
               double step, const char* label, int flags, const char* group);

  struct DisplayText
  {
    double value;
    std::string text;
  };

  EParamType mType = kTypeNone;
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  double mDefault = 0.0;
  int mDisplayPrecision = 0;
  int mFlags = 0;
  std::string mName;
  std::string mLabel;
  std::string mGroup;
  std::vector<DisplayText> mDisplayTexts;
  std::atomic<double> mValue{0.0};
};

} // namespace iplug
