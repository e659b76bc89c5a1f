// A plug-in object whose editor holds the preset bar, the colour selector and the closed preset popup,
// with a private data folder for the scheme file and a host that records what it is told.
#pragma once

#include "ColorSchemes.h"
#include "IGraphics.h"
#include "IPlugAPIBase.h"
#include "PresetCategories.h"
#include "PresetManagerControl.h"
#include "VellacornColorSelector.h"
#include "VellacornPresetPopup.h"
#include "VellacornQuillon.h"
#include "engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

namespace p2rig
{
using namespace iplug::igraphics;

constexpr int kTagBar = 1000;
constexpr int kTagPopup = 999;

// Records the last normalised value the host was told per parameter.
class RecordingHost : public iplug::IPlugAPIBase
{
public:
  std::map<int, double> told;
  int count = 0;
  iplug::EAPI GetAPI() const override { return iplug::kAPIAPP; }
  void NotifyHostOfParamValue(int paramIdx, double normalizedValue) override
  {
    told[paramIdx] = normalizedValue;
    ++count;
  }
  void BeginInformHostOfParamChange(int) override {}
  void EndInformHostOfParamChange(int) override {}
  void InformHostOfParamValuesChanged() override {}
};

// A private data folder for the colour-scheme file, removed afterwards.
class DataFolder
{
public:
  DataFolder()
  {
    char pattern[] = "/tmp/vq_editor_p2_XXXXXX";
    path = ::mkdtemp(pattern);
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old) previous = old, hadPrevious = true;
    ::setenv("XDG_DATA_HOME", path.c_str(), 1);
  }
  ~DataFolder()
  {
    if (hadPrevious)
      ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(path);
  }
  std::string SchemeFile() const { return path + "/quillon_color_scheme.txt"; }
  void Write(const std::string& content) const { std::ofstream(SchemeFile(), std::ios::binary) << content; }
  std::string Read() const
  {
    std::ifstream in(SchemeFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string path;

private:
  std::string previous;
  bool hadPrevious = false;
};

// A plug-in object whose editor holds the bar, the colour selector and the closed popup, laid out where the
// instrument's editor puts them.
struct EditorRig
{
  explicit EditorRig(const std::string& schemeFileContent = "", bool writeFile = false)
  {
    if (writeFile) data.Write(schemeFileContent);
    plugin = std::make_unique<VellacornQuillon>(iplug::InstanceInfo{});
    plugin->SetAPI(&host);
    InstallPresetBarHook(*plugin);
    VellacornQuillon* p = plugin.get();
    plugin->SetEditorFunctions(
        [p] { return new IGraphics(p, 1100, 640, 60, 1.f); },
        [this, p](iplug::IEditor* e)
        {
          auto* g = dynamic_cast<IGraphics*>(e);
          g->RemoveAllControls();
          p->editor = g;
          ++layouts;
          background = ColorSchemeBackground(p->colorSchemeIndex);
          g->AttachControl(new PresetManagerControl({810, 235, 1070, 255}, ISVG(), ISVG(), *p, DEFAULT_STYLE),
                           kTagBar);
          g->AttachControl(
              new VellacornColorSelector({945, 415, 1065, 435}, ISVG(), ISVG(), *p, DEFAULT_STYLE));
          auto* popup = new VellacornPresetPopup({0, 0, 1100, 640}, *p);
          g->AttachControl(popup, kTagPopup);
          popup->ClosePopup();
        });
    plugin->CreateUI();
  }
  ~EditorRig() { plugin->CloseWindow(); }

  IGraphics& ui() { return *plugin->editor; }
  PresetManagerControl* bar() { return ui().GetControlWithTag<PresetManagerControl>(kTagBar); }
  VellacornPresetPopup* popup() { return ui().GetControlWithTag<VellacornPresetPopup>(kTagPopup); }
  VellacornColorSelector* selector()
  {
    for (int i = 0; i < ui().NControls(); ++i)
      if (auto* s = dynamic_cast<VellacornColorSelector*>(ui().GetControl(i))) return s;
    return nullptr;
  }
  void Click(float x, float y)
  {
    ui().OnMouseDown(x, y, IMouseMod(true));
    ui().OnMouseUp(x, y, IMouseMod(true));
  }
  double Plain(int idx) { return plugin->GetParam(idx)->Value(); }
  std::string Labels()
  {
    return bar()->GetCategoryButton()->GetLabelStr() + "/" + bar()->GetNameButton()->GetLabelStr();
  }

  DataFolder data;
  RecordingHost host;
  std::unique_ptr<VellacornQuillon> plugin;
  int layouts = 0;
  std::string background;
};

// Index of the first factory preset bearing a name.
inline int FactoryIndexOf(VellacornQuillon& plugin, const char* name)
{
  plugin.RestorePreset(name);
  return plugin.GetCurrentPresetIdx();
}

} // namespace p2rig
