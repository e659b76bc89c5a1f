#include "RtStreamErrors.h"

namespace iplug
{

bool EndsTheStream(RtAudioError::Type type, const std::string& text)
{
  if (type != RtAudioError::WARNING && type != RtAudioError::DEBUG_WARNING) return true;
  constexpr const char kPulseStreamFailed[] = "RtApiPulse::callbackEvent: audio ";
  return text.compare(0, sizeof(kPulseStreamFailed) - 1, kPulseStreamFailed) == 0;
}

} // namespace iplug
