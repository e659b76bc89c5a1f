// The standalone instrument: the framework's standalone host running one VellacornQuillon.
#include "AppMain.h"
#include "IPlugAPP.h"
#include "IPlugCreate.h"

int main(int argc, char** argv)
{
  iplug::AppDescription app;
  app.productName = "VellacornQuillon";
  app.version = VQ_VERSION;
  app.summary = "Vellacorn Quillon: a percussion synthesiser for metallic sounds, played from MIDI.";
  app.createPlugin = [](iplug::IPlugAPPHost& host)
  {
    iplug::InstanceInfo info{&host};
    return std::make_unique<iplug::IPlugAPP>(std::unique_ptr<iplug::IPlugProcessor>(CreatePlugin(info)));
  };
  return iplug::RunStandaloneApp(argc, argv, app);
}
