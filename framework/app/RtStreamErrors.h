// Which of the errors RtAudio reports while a stream plays mean that the stream has ended.
#pragma once

#include <RtAudio.h>

#include <string>

namespace iplug
{

// True for an error after which the stream plays no more: any error RtAudio does not call a warning, and the
// PulseAudio back end's failed writes (and reads), which it calls warnings but which only happen once the
// connection to the server or the stream is broken; its callback thread then runs on without waiting, so the
// stream must be stopped. ALSA's warnings (an underrun among them) are not: that stream recovers by itself.
// [any-thread] Never allocates, locks or blocks.
bool EndsTheStream(RtAudioError::Type type, const std::string& text);

} // namespace iplug
