// One place where the toolkit reports problems (missing artwork, bad fonts): standard error by default, or a
// sink that tests install to read the lines.
#pragma once

#include <functional>
#include <string>

namespace iplug::igraphics
{

using GraphicsLogSink = std::function<void(const std::string& line)>;

// [ui-thread] Replaces where log lines go; an empty sink restores standard error. Returns the previous sink.
GraphicsLogSink SetGraphicsLogSink(GraphicsLogSink sink);

// [ui-thread] Writes one line (without its end) to the current sink.
void GraphicsLog(const std::string& line);

} // namespace iplug::igraphics
