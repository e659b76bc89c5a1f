// The colour-scheme file: the editor's scheme index as decimal text, shared by every plug-in object.
#include <cstdio>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "DataFolder.h"
#include "VellacornQuillon.h"

namespace
{
// The three outcomes go to standard output at once: a host that dies a moment later must not swallow them.
void Report(const char* message)
{
  std::fputs(message, stdout);
  std::fflush(stdout);
}
} // namespace

std::string VellacornQuillon::GetColorSchemeFilePath()
{
  const auto folder = iplug::LocalDataFolder();
  if (!folder) return {};
  return (*folder / "quillon_color_scheme.txt").string();
}

void VellacornQuillon::LoadColorScheme()
{
  const std::string path = GetColorSchemeFilePath();
  struct stat status;
  if (path.empty() || ::stat(path.c_str(), &status) != 0)
  {
    Report("file doesn't exist\n");
    return;
  }
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return;
  char line[256] = {};
  const bool haveLine = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  int index = 0;
  if (haveLine && std::sscanf(line, "%d", &index) == 1) colorSchemeIndex = index;
}

void VellacornQuillon::SaveColorScheme()
{
  const std::string path = GetColorSchemeFilePath();
  // Written beside the old file and renamed over it, so a reader in another process never sees half a file.
  const std::string temporary = path + ".tmp." + std::to_string(static_cast<long>(::getpid()));
  FILE* file = path.empty() ? nullptr : std::fopen(temporary.c_str(), "w");
  if (!file)
  {
    Report("can't save colorscheme\n");
    return;
  }
  const bool written = std::fprintf(file, "%d", colorSchemeIndex) > 0;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0)
  {
    std::remove(temporary.c_str());
    Report("can't save colorscheme\n");
    return;
  }
  Report("save colorscheme\n");
}
