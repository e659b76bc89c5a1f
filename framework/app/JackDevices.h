// The JACK audio driver and JACK MIDI ports, all on the program's one JACK client.
#pragma once

#include "DeviceLayer.h"

namespace iplug
{

// The "jack" audio driver. Its devices are the clients whose audio inputs it can play into ("system" for the
// soundcard); a stream's channel N goes to the device's input port N. The client is made when the driver is
// first asked for devices or a stream. [ui-thread]
std::unique_ptr<AudioDriver> MakeJackAudioDriver(const std::string& clientName);

// A MIDI input port on the JACK client, made when it is opened; null with a reason. [ui-thread]
std::unique_ptr<MidiInput> MakeJackMidiInput(const std::string& clientName, std::string& error);

// A MIDI output port named `portName` on the JACK client, made when it is opened (beside an input port
// that has the program's name); null with a reason. [ui-thread]
std::unique_ptr<MidiOutput> MakeJackMidiOutput(const std::string& clientName, const std::string& portName,
                                               std::string& error);

} // namespace iplug
