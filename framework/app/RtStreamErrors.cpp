#include "RtStreamErrors.h"

namespace iplug
{

namespace
{

template <size_t N> bool StartsWith(const std::string& text, const char (&prefix)[N])
{
  return text.compare(0, N - 1, prefix) == 0;
}

} // namespace

StreamErrorKind ClassifyStreamError(RtAudioError::Type type, const std::string& text)
{
  if (type != RtAudioError::WARNING && type != RtAudioError::DEBUG_WARNING)
    return StreamErrorKind::kEndsStream;
  if (StartsWith(text, "RtApiPulse::callbackEvent: audio ")) return StreamErrorKind::kEndsStream;
  // The ALSA callback's own texts; "callbackEvent()" (with brackets) is a stream closed under it.
  if (!StartsWith(text, "RtApiAlsa::callbackEvent: ")) return StreamErrorKind::kHarmless;
  if (text == "RtApiAlsa::callbackEvent: audio write error, underrun.") return StreamErrorKind::kHarmless;
  return StreamErrorKind::kFailedWrite;
}

bool LastingWriteFailure::Lost(unsigned failedWrites, std::chrono::steady_clock::time_point now)
{
  if (failedWrites == mSeen)
  {
    // The last write went through.
    mFailing = false;
    return false;
  }
  mSeen = failedWrites;
  if (!mFailing)
  {
    mFailing = true;
    mSince = now;
    return false;
  }
  return now - mSince >= kLostAfter;
}

} // namespace iplug
