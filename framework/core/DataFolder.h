// Where a program or plug-in keeps its per-user files: the local application-data folder and the
// folder for run-time files such as locks, both found from the XDG environment variables.
#pragma once

#include <filesystem>
#include <optional>

namespace iplug
{

// `$XDG_DATA_HOME` when it is set and absolute, else `$HOME/.local/share` when HOME is absolute; with
// neither, no folder: callers then read and write nothing and behave as for a missing file. [any-thread]
std::optional<std::filesystem::path> LocalDataFolder();

// The folder for run-time files such as locks: `$XDG_RUNTIME_DIR` when it is set and absolute, else the
// local data folder. [any-thread]
std::optional<std::filesystem::path> RuntimeFolder();

} // namespace iplug
