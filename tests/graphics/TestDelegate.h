// A plug-in stand-in for editor tests: a few continuous parameters (default 0.5) and a record of the edit
// road the editor drives (gesture begin/end, values set, changes heard with their source).
#pragma once

#include "IEditorDelegate.h"

#include <string>
#include <vector>

class TestDelegate : public iplug::IEditorDelegate
{
public:
  explicit TestDelegate(int nParams = 4) : IEditorDelegate(nParams)
  {
    for (int i = 0; i < nParams; ++i)
      mParams[size_t(i)]->InitDouble(("p" + std::to_string(i)).c_str(), 0.5, 0.0, 1.0, 0.01);
  }

  void BeginParamGestureFromEditor(int i) override { road.push_back("begin " + std::to_string(i)); }
  void EndParamGestureFromEditor(int i) override { road.push_back("end " + std::to_string(i)); }
  void SetParamFromEditor(int i, double v) override
  {
    road.push_back("set " + std::to_string(i));
    IEditorDelegate::SetParamFromEditor(i, v);
  }
  void OnParamChange(int i, iplug::ParamSource source, int) override { heard.push_back({i, source}); }

  double Value(int i) const { return GetParam(i)->Value(); }

  struct Heard
  {
    int paramIdx;
    iplug::ParamSource source;
  };
  std::vector<std::string> road;
  std::vector<Heard> heard;
};
