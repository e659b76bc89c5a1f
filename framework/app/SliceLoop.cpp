/*
 * Walks a device buffer in slices of at most kAppSliceFrames frames, calling BeforeSlice then
 * RenderSlice on each. For example, 150 frames give slices of 64, 64 and 22.
 */
#include "SliceLoop.h"

#include <algorithm>

namespace iplug
{

void ProcessInSlices(SliceTarget& target, int targetChannels, double** deviceOutputs, int deviceChannels,
                     int nFrames, double* scratch)
{
  targetChannels = std::clamp(targetChannels, 0, kAppMaxChannels);
  for (int ch = targetChannels; ch < deviceChannels; ++ch)
    std::fill(deviceOutputs[ch], deviceOutputs[ch] + std::max(nFrames, 0), 0.0);

  double* slice[kAppMaxChannels] = {};
  for (int start = 0; start < nFrames; start += kAppSliceFrames)
  {
    const int n = std::min(kAppSliceFrames, nFrames - start);
    for (int ch = 0; ch < targetChannels; ++ch)
      slice[ch] = ch < deviceChannels ? deviceOutputs[ch] + start : scratch;
    target.BeforeSlice();
    target.RenderSlice(slice, targetChannels, n);
  }
}

} // namespace iplug
