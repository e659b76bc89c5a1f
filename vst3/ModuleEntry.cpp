// The module's exports: the class factory and the entry and exit calls hosts make around loading.
#include "ClassInfo.h"
#include "EditorInstall.h"
#include "IPlugVST3.h"
#include "VellacornQuillon.h"
#include "Vst3Factory.h"
#include "Vst3Module.h"

#include <memory>
#include <mutex>

#define VQ_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

vst3::FactorySlot gFactorySlot;
vst3::ModuleCounter gModuleCounter;

// [ui-thread] The class's create function: a new instrument wrapped for VST3, as its IAudioProcessor with
// one reference. Instances are never constructed at the same time, whichever threads the host uses.
vst3::FUnknown* CreateVst3Instance(void* /*context*/)
{
  static std::mutex creationLock;
  std::lock_guard<std::mutex> lock(creationLock);
  VellacornQuillon::SetEditorInstaller(&InstallVst3Editor);
  auto plugin = std::make_unique<VellacornQuillon>(iplug::InstanceInfo{});
  auto* wrapper = new iplug::IPlugVST3(std::move(plugin));
  return static_cast<vst3::IAudioProcessor*>(wrapper);
}

vst3::PluginFactory* BuildFactory(vst3::FactorySlot& slot)
{
  auto* factory = new vst3::PluginFactory(VellacornQuillonFactoryInfo(), &slot);
  factory->RegisterClass(VellacornQuillonClassInfo(), CreateVst3Instance);
  return factory;
}

} // namespace

VQ_EXPORT vst3::IPluginFactory* GetPluginFactory()
{
  return gFactorySlot.Acquire(BuildFactory);
}

VQ_EXPORT bool ModuleEntry(void* sharedLibraryHandle)
{
  return gModuleCounter.Enter(sharedLibraryHandle);
}

VQ_EXPORT bool ModuleExit()
{
  return gModuleCounter.Exit();
}
