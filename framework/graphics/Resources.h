// Finding the editor's resource files (artwork, bitmaps, fonts) by name in a resource folder.
#pragma once

#include <string>

namespace iplug::igraphics
{

// [any-thread] The folder searched when an editor was given none: ResourceDirFor the binary that holds this
// code, else the source tree's resources when built from it.
std::string DefaultResourceDir();

// [any-thread] The resource folder of the binary at `binary`, empty when there is none: a "resources" folder
// beside it, else the "Resources" folder of a VST3 bundle (Contents/Resources next to Contents/<arch>/), else
// the installed program's share/<project> folder (bin/ and share/ under one prefix).
std::string ResourceDirFor(const std::string& binary);

// [any-thread] Full path of a resource: `name` itself when it is absolute, else the first existing file among
// dir/name, dir/svg/name, dir/img/name and dir/fonts/name. Empty when none exists.
std::string FindResource(const std::string& dir, const std::string& name);

} // namespace iplug::igraphics
