#include "Resources.h"

#include <dlfcn.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace iplug::igraphics
{

namespace
{
bool IsDir(const fs::path& p)
{
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool IsFile(const fs::path& p)
{
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}
} // namespace

std::string DefaultResourceDir()
{
  // dladdr on our own code finds the shared object of a plug-in as well as the executable of a program.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&DefaultResourceDir), &info) && info.dli_fname)
  {
    std::error_code ec;
    fs::path binary = fs::canonical(info.dli_fname, ec);
    if (!ec)
    {
      fs::path beside = binary.parent_path() / "resources";
      if (IsDir(beside)) return beside.string();
      fs::path bundle = binary.parent_path().parent_path() / "Resources";
      if (IsDir(bundle)) return bundle.string();
    }
  }
#ifdef VQ_SOURCE_RESOURCE_DIR
  return VQ_SOURCE_RESOURCE_DIR;
#else
  return "resources";
#endif
}

std::string FindResource(const std::string& dir, const std::string& name)
{
  if (name.empty()) return {};
  fs::path p(name);
  if (p.is_absolute()) return IsFile(p) ? name : std::string{};
  for (const char* sub : {"", "svg", "img", "fonts"})
  {
    fs::path candidate = fs::path(dir) / sub / p;
    if (IsFile(candidate)) return candidate.string();
  }
  return {};
}

} // namespace iplug::igraphics
