#include "Vst3Module.h"

#include <atomic>
#include <dlfcn.h>
#include <filesystem>

namespace vst3
{

namespace
{
std::atomic<void*> gModuleHandle{nullptr};
}

bool ModuleCounter::Enter(void* handle)
{
  std::lock_guard<std::mutex> lock(mMutex);
  if (++mCount == 1) SetModuleHandle(handle);
  return true;
}

bool ModuleCounter::Exit()
{
  std::lock_guard<std::mutex> lock(mMutex);
  // A host that exits more often than it entered must not leave the counter negative: the next entry would
  // then not be seen as the first.
  if (mCount <= 0)
  {
    mCount = 0;
    return false;
  }
  --mCount;
  return true;
}

int ModuleCounter::Count()
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mCount;
}

void* ModuleHandle()
{
  return gModuleHandle.load();
}

void SetModuleHandle(void* handle)
{
  gModuleHandle.store(handle);
}

std::string ModuleFilePath(const void* addressInModule)
{
  Dl_info info{};
  if (addressInModule == nullptr || dladdr(addressInModule, &info) == 0 || info.dli_fname == nullptr)
    return {};
  std::error_code ec;
  const auto path = std::filesystem::weakly_canonical(info.dli_fname, ec);
  return ec ? std::string(info.dli_fname) : path.string();
}

std::string BundleResourcesPath(const std::string& moduleFilePath)
{
  if (moduleFilePath.empty()) return {};
  const std::filesystem::path file(moduleFilePath);
  const std::filesystem::path contents = file.parent_path().parent_path();
  if (contents.filename() != "Contents") return {};
  return (contents / "Resources").string();
}

} // namespace vst3
