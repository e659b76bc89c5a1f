// The module's use counter behind ModuleEntry/ModuleExit, the module handle, and where the loaded module
// file and its bundle's resources are on disk.
#pragma once

#include <mutex>
#include <string>

namespace vst3
{

// Counts how often the host entered the module. [any-thread]
class ModuleCounter
{
public:
  // Counts one use up; the first use records `handle` as the module handle. Always true.
  bool Enter(void* handle);
  // Counts one use down. With no use left it returns false and the count stays at zero.
  bool Exit();
  int Count();

private:
  std::mutex mMutex;
  int mCount = 0;
};

// [any-thread] The handle the host passed to the module's first entry (the dlopen handle), or null.
void* ModuleHandle();
void SetModuleHandle(void* handle);

// [any-thread] Absolute path of the shared object that holds `addressInModule`; empty when unknown.
std::string ModuleFilePath(const void* addressInModule);

// [any-thread] `<bundle>/Contents/Resources` for a module at `<bundle>/Contents/<arch>/<name>.so`; empty when
// the module does not sit in a bundle.
std::string BundleResourcesPath(const std::string& moduleFilePath);

} // namespace vst3
