// What the errors RtAudio reports while a stream plays say about the stream.
#pragma once

#include <RtAudio.h>

#include <chrono>
#include <string>

namespace iplug
{

enum class StreamErrorKind
{
  kHarmless,    // nothing lost, or something the back end mends by itself (an ALSA underrun)
  kFailedWrite, // a buffer did not reach the device: the stream is gone only when this lasts
  kEndsStream,  // the stream plays no more
};

// Any error RtAudio does not call a warning ends the stream, and so do the PulseAudio back end's failed
// writes (and reads), which it calls warnings but which only happen once the connection to the server or the
// stream is broken. The ALSA back end's failed writes are warnings too, and its callback thread runs on
// without waiting after each, but it mends an underrun by itself, and that one says so: the others are failed
// writes. [any-thread] Never allocates, locks or blocks.
StreamErrorKind ClassifyStreamError(RtAudioError::Type type, const std::string& text);

// Tells a device that has gone from a write that failed once: the stream is taken as lost only once its
// writes have failed, without one going through, for kLostAfter. A device that is gone fails every write at
// once, and the back end calls again straight away, so the span is reached within a fraction of a second;
// a write that fails now and then never reaches it. Owned by the stream's callback thread. [audio-thread]
// Never allocates, locks or blocks.
class LastingWriteFailure
{
public:
  static constexpr std::chrono::milliseconds kLostAfter{200};

  // Starts afresh, with `failedWrites` the count of failed writes so far.
  void Reset(unsigned failedWrites)
  {
    mSeen = failedWrites;
    mFailing = false;
  }
  // At the start of every callback, with the count of failed writes so far (the write of the previous
  // callback among them if it failed) and the time now: true once the writes have failed for kLostAfter.
  bool Lost(unsigned failedWrites, std::chrono::steady_clock::time_point now);
  // Whether the last write failed: nothing is worth rendering for a device that may be gone.
  bool Failing() const { return mFailing; }

private:
  unsigned mSeen = 0;
  bool mFailing = false;
  std::chrono::steady_clock::time_point mSince;
};

} // namespace iplug
