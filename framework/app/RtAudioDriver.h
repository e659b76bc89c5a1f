// The PulseAudio and ALSA audio drivers, on RtAudio.
#pragma once

#include "DeviceLayer.h"

#include <RtAudio.h>

#include <memory>
#include <string>

namespace iplug
{

// Whether this build of RtAudio has the back end. [any-thread]
bool RtAudioHasApi(RtAudio::Api api);

// A driver on RtAudio's back end `api`, named `name` in the settings; its stream is called `clientName` where
// the server shows streams. Throws what RtAudio throws when the back end cannot be made. [ui-thread]
std::unique_ptr<AudioDriver> MakeRtAudioDriver(const std::string& name, RtAudio::Api api,
                                               const std::string& clientName);

} // namespace iplug
