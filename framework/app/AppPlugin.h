// What the standalone host needs of the plug-in it runs: the few calls of start-up, the MIDI hand-over and
// the rendering of one slice. `IPlugAPP` implements it on the framework's plug-in base; tests fake it.
#pragma once

#include <cstdint>

#include "MidiMessage.h"

namespace iplug
{

// One short MIDI message as it arrives from the MIDI input; it takes effect at the start of the next slice.
struct AppMidiMessage
{
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
};

class AppPlugin
{
public:
  virtual ~AppPlugin() = default;
  // Tells the plug-in which host runs it ("standalone"). [ui-thread]
  virtual void SetHostName(const char* name) = 0;
  // Announces every parameter's current value to the plug-in with the source "Reset". [ui-thread]
  virtual void AnnounceAllParams() = 0;
  // Switches processing on or off. [ui-thread]
  virtual void SetProcessingActive(bool active) = 0;
  // The rate and block size the plug-in will be run at; called before the stream starts. [ui-thread]
  virtual void SetProcessingSetup(double sampleRate, int blockSize) = 0;
  virtual int NumOutputChannels() const = 0;
  // [audio-thread] No allocation, lock or I/O.
  virtual void ProcessMidi(const AppMidiMessage& msg) = 0;
  // One system-exclusive message from the MIDI input, at the start of the next slice. [audio-thread] No
  // allocation, lock or I/O.
  virtual void ProcessSysEx(const SysExData& data) = 0;
  // Fills NumOutputChannels() arrays of `nFrames` doubles, playing `midi` (`nMidi` messages, in order) at
  // their offsets in the slice. [audio-thread] No allocation, lock or I/O.
  virtual void ProcessSlice(double** outputs, int nFrames, const MidiMessage* midi, int nMidi) = 0;
};

} // namespace iplug
