// Exact silence in the global chain. A block whose input is +0.0 throughout, met by a chain that its
// last frame left at rest (every filter state, line and line value zero, see chain_settle), comes out
// as one value in every frame and changes nothing but line positions, filter counters and the rattly
// network's generator. Such a block is not computed frame by frame: those are moved on as the frames
// would move them. A skipped block leaves exactly the bits, in the output and in the state, that the
// computed one would.
#pragma once

#include <cstdint>

namespace vq
{

struct GlobalChain;

struct ChainSilence
{
  bool enabled = true; // false: every frame is computed (tests compare the two ways)
  // The last frame left the chain at rest for the parameters it used; any parameter change or reset
  // clears it, and the next computed block decides again.
  bool at_rest = false;
  uint64_t skipped_blocks = 0; // for tests and measurements
};

// [audio-thread] True when the n frames can be skipped: the chain is at rest, the input is +0.0
// throughout (a -0.0 does not count), no switch is fading, every smoother has settled exactly on its
// fixed point, and neither switched-on effect would turn silence into NaN through its volume.
bool chain_block_is_silent(const GlobalChain& chain, const double* const* frames, uint64_t n);

// [audio-thread] Moves the chain's lines, filter counters and generator on by n silent frames. The
// caller writes the output, which is the same for every frame.
void skip_silent_block(GlobalChain& chain, uint64_t n, double sr);

// [audio-thread] After a computed block of n frames: counts the frames that wrote only +0.0 into the
// lines that ran (the sections' quiet_frames, which only the chain keeps) and decides whether the chain
// is now at rest. No allocation.
void chain_settle(GlobalChain& chain, uint64_t n);

} // namespace vq
