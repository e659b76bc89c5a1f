// Splits each audio device buffer into slices of at most 64 frames, so the plug-in always sees short,
// equal blocks and MIDI that arrived during a long device buffer starts within 64 frames.
#pragma once

namespace iplug
{

inline constexpr int kAppSliceFrames = 64;
inline constexpr int kAppMaxChannels = 8;

// What the slice loop drives. [audio-thread]
class SliceTarget
{
public:
  virtual ~SliceTarget() = default;
  // Hands queued MIDI to the plug-in; called before every slice.
  virtual void BeforeSlice() = 0;
  // Renders `nFrames` (1 to 64) frames into `nChannels` channel arrays.
  virtual void RenderSlice(double** outputs, int nChannels, int nFrames) = 0;
};

// Renders a device buffer of `nFrames` frames slice by slice. The target always gets `targetChannels`
// arrays: device channels beyond the target's are cleared, and target channels the device lacks are
// rendered into `scratch` (at least kAppSliceFrames doubles) and dropped. [audio-thread] No allocation.
void ProcessInSlices(SliceTarget& target, int targetChannels, double** deviceOutputs, int deviceChannels,
                     int nFrames, double* scratch);

} // namespace iplug
