/*
 * Sends log lines to one process-wide sink held in a function-local static, or to standard error
 * when no sink is set.
 */
#include "GraphicsLog.h"

#include <cstdio>

namespace iplug::igraphics
{

namespace
{
GraphicsLogSink& Sink()
{
  static GraphicsLogSink sink;
  return sink;
}
} // namespace

GraphicsLogSink SetGraphicsLogSink(GraphicsLogSink sink)
{
  GraphicsLogSink previous = std::move(Sink());
  Sink() = std::move(sink);
  return previous;
}

void GraphicsLog(const std::string& line)
{
  if (Sink())
    Sink()(line);
  else
    std::fprintf(stderr, "graphics: %s\n", line.c_str());
}

} // namespace iplug::igraphics
