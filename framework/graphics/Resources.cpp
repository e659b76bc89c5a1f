/*
 * Locates resource folders and files with std::filesystem. The error_code overloads make missing
 * or unreadable paths read as absent instead of throwing.
 */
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

std::string ResourceDirFor(const std::string& binary)
{
  std::error_code ec;
  // canonical resolves symlinks and relative paths, so the folder searched is that of the real
  // binary; a path that does not exist gives an empty result.
  const fs::path path = fs::canonical(binary, ec);
  if (ec) return {};
  const fs::path folder = path.parent_path();
  for (const fs::path& candidate : {folder / "resources", folder.parent_path() / "Resources",
                                    folder.parent_path() / "share" / VQ_SHARE_NAME})
    if (IsDir(candidate)) return candidate.string();
  return {};
}

std::string DefaultResourceDir()
{
  // dladdr on our own code finds the shared object of a plug-in as well as the executable of a program.
  Dl_info info{};
  // When dladdr fails or no folder is found beside the binary, the fallbacks below are used.
  if (dladdr(reinterpret_cast<void*>(&DefaultResourceDir), &info) && info.dli_fname)
  {
    std::string dir = ResourceDirFor(info.dli_fname);
    if (!dir.empty()) return dir;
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
  // The empty entry makes dir/name the first candidate, and the first existing regular file wins.
  for (const char* sub : {"", "svg", "img", "fonts"})
  {
    fs::path candidate = fs::path(dir) / sub / p;
    if (IsFile(candidate)) return candidate.string();
  }
  return {};
}

} // namespace iplug::igraphics
