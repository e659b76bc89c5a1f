// The standalone instrument: the framework's standalone host running one VellacornQuillon in its window.
#include "AppMain.h"
#include "EditorInstall.h"
#include "EditorWindow.h"
#include "IPlugAPP.h"
#include "IPlugCreate.h"
#include "VellacornQuillon.h"

int main(int argc, char** argv)
{
  // Set before the app description exists, so any plug-in created through it already has the
  // installer.
  VellacornQuillon::SetEditorInstaller(&InstallEditor);

  iplug::AppDescription app;
  app.productName = "VellacornQuillon";
  app.version = VQ_VERSION;
  app.summary = "Vellacorn Quillon: a percussion synthesiser for metallic sounds, played from MIDI.";
  app.createPlugin = [](iplug::IPlugAPPHost& host)
  {
    iplug::InstanceInfo info{&host};
    // The IPlugAPP takes ownership of the processor; RunEditorWindow reaches it again through
    // host.Plugin() and Plug().
    return std::make_unique<iplug::IPlugAPP>(std::unique_ptr<iplug::IPlugProcessor>(CreatePlugin(info)));
  };
  // The main loop serves the editor window until it closes or a signal ends it.
  app.runMainLoop =
      [](iplug::IPlugAPPHost& host, iplug::SignalWatch& signals, const iplug::AppStartup& startup)
  { RunEditorWindow(host, signals, startup, "VellacornQuillon"); };
  return iplug::RunStandaloneApp(argc, argv, app);
}
