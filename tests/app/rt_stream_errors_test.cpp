// What the errors RtAudio reports from a playing stream say about it: the texts and types are RtAudio 5's
// own, from its ALSA and PulseAudio back ends' callback threads; and when failed writes mean a device is
// gone.
#include "RtStreamErrors.h"

#include <gtest/gtest.h>

#include <vector>

using namespace iplug;

TEST(RtStreamErrors, EachErrorIsTakenForWhatItSaysOfTheStream)
{
  struct Case
  {
    RtAudioError::Type type;
    const char* text;
    StreamErrorKind kind;
  };
  constexpr auto kEnds = StreamErrorKind::kEndsStream;
  constexpr auto kFailed = StreamErrorKind::kFailedWrite;
  constexpr auto kHarmless = StreamErrorKind::kHarmless;
  const Case cases[] = {
      // The Pulse server went away: every write fails at once from then on.
      {RtAudioError::WARNING, "RtApiPulse::callbackEvent: audio write error, Connection terminated.", kEnds},
      {RtAudioError::WARNING, "RtApiPulse::callbackEvent: audio write error, Bad state.", kEnds},
      {RtAudioError::WARNING, "RtApiPulse::callbackEvent: audio read error, Connection terminated.", kEnds},
      // Flushing the dead stream while it is aborted.
      {RtAudioError::SYSTEM_ERROR, "RtApiPulse::abortStream: error flushing output device, Bad state.",
       kEnds},
      // A card that vanished between the count and the look, raised on the object that plays.
      {RtAudioError::INVALID_USE, "RtApiAlsa::getDeviceInfo: device ID is invalid!", kEnds},
      // ALSA's failed writes are all warnings: the device's server died, a USB card was pulled out, the
      // device cannot be prepared again. Each may pass; only failing on and on means the device is gone.
      {RtAudioError::WARNING, "RtApiAlsa::callbackEvent: audio write error, Input/output error.", kFailed},
      {RtAudioError::WARNING, "RtApiAlsa::callbackEvent: audio write error, No such device.", kFailed},
      {RtAudioError::WARNING,
       "RtApiAlsa::callbackEvent: error preparing device after underrun, File descriptor in bad state.",
       kFailed},
      {RtAudioError::WARNING, "RtApiAlsa::callbackEvent: error, current state is DISCONNECTED, Broken pipe.",
       kFailed},
      // An ALSA underrun is recovered by RtAudio itself.
      {RtAudioError::WARNING, "RtApiAlsa::callbackEvent: audio write error, underrun.", kHarmless},
      {RtAudioError::WARNING, "RtApiAlsa::callbackEvent(): the stream is closed ... this shouldn't happen!",
       kHarmless},
      {RtAudioError::WARNING,
       "RtApiAlsa::getDeviceInfo: snd_pcm_open error for device (hw:1,0), Device or "
       "resource busy.",
       kHarmless},
      {RtAudioError::WARNING, "RtApiPulse::abortStream(): the stream is already stopped!", kHarmless},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyStreamError(c.type, c.text), c.kind) << c.text;
}

TEST(RtStreamErrors, OnlyWritesThatFailOnAndOnMeanTheDeviceIsGone)
{
  using namespace std::chrono_literals;
  // One callback: the failed writes counted so far (the previous callback's among them), and when it comes.
  struct Callback
  {
    unsigned failedWrites;
    std::chrono::milliseconds at;
  };
  struct Case
  {
    const char* what;
    std::vector<Callback> callbacks;
    bool lost; // after the last callback
  };
  const auto span = LastingWriteFailure::kLostAfter;
  const Case cases[] = {
      {"every write goes through", {{0, 0ms}, {0, 10ms}, {0, 2000ms}}, false},
      {"a write fails now and then, one going through between",
       {{0, 0ms}, {1, 10ms}, {1, 150ms}, {2, 160ms}, {2, 300ms}, {3, 310ms}, {3, 600ms}},
       false},
      {"writes fail without end, a million a second", {{0, 0ms}, {1, 0ms}, {2, 0ms}, {400, span}}, true},
      {"writes fail for just under the span",
       {{0, 0ms}, {1, 10ms}, {2, 11ms}, {9, 10ms + span - 1ms}},
       false},
      {"writes that each block long and fail", {{0, 0ms}, {1, 500ms}, {2, 1000ms}}, true},
      {"a good write ends a run of failures before it lasts",
       {{0, 0ms}, {1, 10ms}, {50, 10ms + span - 1ms}, {50, 10ms + span}, {51, 20ms + span}},
       false},
      {"failures from before the stream started count for nothing", {{7, 0ms}, {7, 500ms}}, false},
  };
  for (const Case& c : cases)
  {
    LastingWriteFailure watch;
    watch.Reset(c.callbacks.front().failedWrites);
    bool lost = false;
    for (const Callback& cb : c.callbacks)
      lost = watch.Lost(cb.failedWrites, std::chrono::steady_clock::time_point(cb.at));
    EXPECT_EQ(lost, c.lost) << c.what;
    // Nothing is rendered for a device while its writes fail.
    EXPECT_EQ(watch.Failing(),
              c.callbacks.back().failedWrites != c.callbacks[c.callbacks.size() - 2].failedWrites)
        << c.what;
  }
}
