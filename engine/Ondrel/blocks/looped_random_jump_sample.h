// Plays a short stereo recording in a loop and, after a random number of frames, jumps to a random
// position, so that the loop does not repeat audibly. Its generator restarts from a fixed seed at every
// reset, so each restart plays the same frames with the same jumps.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Ondrel/blocks/random.h"
#include "Ondrel/blocks/stereo.h"

namespace ondrel
{

class LoopedRandomJumpSample
{
public:
  // Read-only frames that any number of players may share; each player keeps its own position.
  using SharedFrames = std::shared_ptr<const std::vector<Stereo>>;

  // [ui-thread] Plays frames shared with other players. Throws std::invalid_argument for fewer than two
  // frames (or none at all): the random draws need a non-empty range.
  explicit LoopedRandomJumpSample(SharedFrames frames);

  // [ui-thread] Takes the frames over as a recording of its own. Allocates.
  explicit LoopedRandomJumpSample(std::vector<Stereo> frames);

  // [audio-thread] Back to the first frame and the fixed seed; draws the first countdown.
  void reset();

  // [audio-thread] The next frame. No allocation.
  Stereo step();

  uint64_t position() const { return position_; }
  uint64_t countdown() const { return countdown_; }
  uint64_t length() const { return frames_->size(); }
  const SharedFrames& frames() const { return frames_; }

  // Places the player, for tests that need it at a given frame; a position past the end means 0.
  void set_position_and_countdown(uint64_t position, uint64_t countdown)
  {
    position_ = position < frames_->size() ? position : 0;
    countdown_ = countdown;
  }

private:
  static constexpr uint64_t kSeed = 0;

  Random generator_;
  uint64_t position_ = 0;
  SharedFrames frames_;
  uint64_t countdown_ = 0;
};

} // namespace ondrel
