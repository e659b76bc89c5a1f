#include "Ondrel/blocks/looped_random_jump_sample.h"

#include <stdexcept>
#include <utility>

namespace ondrel
{

LoopedRandomJumpSample::LoopedRandomJumpSample(std::vector<Stereo> frames)
    : LoopedRandomJumpSample(std::make_shared<const std::vector<Stereo>>(std::move(frames)))
{
}

LoopedRandomJumpSample::LoopedRandomJumpSample(SharedFrames frames) : frames_(std::move(frames))
{
  if (!frames_ || frames_->size() < 2)
    throw std::invalid_argument("a looped noise player needs at least two frames");
  generator_.seed(kSeed);
  // Replaced by the first reset, which always comes before the first step; drawn at run time anyway so
  // that nothing ever depends on it.
  Random temporary;
  temporary.seed(thread_random().next_u64());
  countdown_ = temporary.uniform(0, frames_->size());
}

void LoopedRandomJumpSample::reset()
{
  generator_.seed(kSeed);
  position_ = 0;
  // A countdown of 0 wraps at the first step and the loop then plays without jumps until the next
  // reset; with the fixed seed that draw is the same every time, and it is never 0 for two frames or more.
  countdown_ = generator_.uniform(0, frames_->size());
}

Stereo LoopedRandomJumpSample::step()
{
  const std::vector<Stereo>& frames = *frames_;
  const Stereo frame = frames[position_];
  ++position_;
  --countdown_;
  const uint64_t len = frames.size();
  if (countdown_ == 0)
  {
    countdown_ = generator_.uniform(1, len);
    position_ = generator_.uniform(0, len);
  }
  else if (position_ == len)
  {
    position_ = 0;
  }
  return frame;
}

} // namespace ondrel
