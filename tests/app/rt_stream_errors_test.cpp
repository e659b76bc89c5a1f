// Which errors RtAudio reports from a playing stream end it: the texts are RtAudio 5's own, from its ALSA and
// PulseAudio back ends' callback threads.
#include "RtStreamErrors.h"

#include <gtest/gtest.h>

using namespace iplug;

TEST(RtStreamErrors, OnlyErrorsAfterWhichTheStreamCannotPlayEndIt)
{
  struct Case
  {
    RtAudioError::Type type;
    const char* text;
    bool ends;
  };
  const Case cases[] = {
      // The Pulse server went away: every write fails at once from then on.
      {RtAudioError::WARNING, "RtApiPulse::callbackEvent: audio write error, Connection terminated.", true},
      {RtAudioError::WARNING, "RtApiPulse::callbackEvent: audio write error, Bad state.", true},
      {RtAudioError::WARNING, "RtApiPulse::callbackEvent: audio read error, Connection terminated.", true},
      // Flushing the dead stream while it is aborted.
      {RtAudioError::SYSTEM_ERROR, "RtApiPulse::abortStream: error flushing output device, Bad state.", true},
      {RtAudioError::DRIVER_ERROR, "RtApiAlsa::callbackEvent: error, current state is DISCONNECTED.", true},
      // An ALSA underrun is recovered by RtAudio itself.
      {RtAudioError::WARNING, "RtApiAlsa::callbackEvent: audio write error, underrun.", false},
      {RtAudioError::WARNING, "RtApiPulse::abortStream(): the stream is already stopped!", false},
      {RtAudioError::DEBUG_WARNING, "RtApiPulse::probeDeviceOpen: some debug text.", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EndsTheStream(c.type, c.text), c.ends) << c.text;
}
