/*
 * Finds per-user folders from environment variables, trying each in turn and accepting a value
 * only when it starts with a slash. The runtime folder falls back to the data folder.
 */
#include "DataFolder.h"

#include <cstdlib>

namespace iplug
{

namespace
{

std::optional<std::filesystem::path> AbsoluteFromEnv(const char* name)
{
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

} // namespace

std::optional<std::filesystem::path> LocalDataFolder()
{
  if (auto data = AbsoluteFromEnv("XDG_DATA_HOME")) return data;
  if (auto home = AbsoluteFromEnv("HOME")) return *home / ".local" / "share";
  return std::nullopt;
}

std::optional<std::filesystem::path> RuntimeFolder()
{
  if (auto runtime = AbsoluteFromEnv("XDG_RUNTIME_DIR")) return runtime;
  return LocalDataFolder();
}

} // namespace iplug
