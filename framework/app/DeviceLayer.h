// The audio and MIDI devices the standalone host uses, behind small interfaces: RtAudio, RtMidi and JACK in
// the program, a scripted fake in tests.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace iplug
{

struct AudioDeviceInfo
{
  unsigned id = 0;
  std::string name;
  unsigned outputChannels = 0;
  bool isDefaultOutput = false;
  std::vector<unsigned> sampleRates;
  unsigned preferredSampleRate = 0;
};

// Receives every device buffer of a running stream. [audio-thread]
class AudioStreamCallback
{
public:
  virtual ~AudioStreamCallback() = default;
  // `outputs` holds `nChannels` arrays of `nFrames` doubles (non-interleaved). Must not allocate, lock or
  // block.
  virtual void ProcessDeviceBuffer(double** outputs, int nChannels, int nFrames) = 0;
};

// One audio driver's devices and at most one output stream on them. Every method runs on the UI thread.
class AudioDriver
{
public:
  virtual ~AudioDriver() = default;
  virtual std::string Name() const = 0;
  virtual std::vector<AudioDeviceInfo> OutputDevices() = 0;
  // Opens an output-only, non-interleaved stream of 64-bit samples; `sampleRate` and `bufferFrames` ask,
  // and on success hold what the stream really opened with.
  virtual bool OpenStream(unsigned deviceId, int nChannels, unsigned& sampleRate, unsigned& bufferFrames,
                          AudioStreamCallback& callback, std::string& error) = 0;
  virtual bool StartStream(std::string& error) = 0;
  virtual bool IsStreamRunning() = 0;
  // True once a started stream has ended without being asked to: its audio server went away or its device
  // failed. [any-thread] Never blocks.
  virtual bool StreamLost() { return false; }
  virtual void AbortStream() = 0;
  virtual void CloseStream() = 0;
};

// Called on the MIDI input thread for every complete incoming message; must not block.
using MidiInputHandler = void (*)(void* userData, const unsigned char* bytes, size_t size);

// The program's own MIDI input port, optionally connected to a named source. [ui-thread]
class MidiInput
{
public:
  virtual ~MidiInput() = default;
  virtual std::vector<std::string> Sources() = 0;
  // Opens the port `portName`, connected to `source` when it is not empty and exists.
  virtual bool Open(const std::string& source, const std::string& portName, std::string& error) = 0;
  virtual void SetHandler(MidiInputHandler handler, void* userData) = 0;
  virtual void CancelHandler() = 0;
  virtual void Close() = 0;
  // The audio driver whose server carries this port ("jack" for JACK MIDI), empty when it depends on none.
  virtual std::string Server() const { return {}; }
};

// A MIDI output port connected to a named destination. [ui-thread]
class MidiOutput
{
public:
  virtual ~MidiOutput() = default;
  virtual std::vector<std::string> Destinations() = 0;
  virtual bool Open(const std::string& destination, const std::string& portName, std::string& error) = 0;
  virtual void Close() = 0;
  // As MidiInput::Server.
  virtual std::string Server() const { return {}; }
};

// The factory of drivers and ports. [ui-thread]
class DeviceLayer
{
public:
  virtual ~DeviceLayer() = default;
  // The drivers this build can use, by settings name ("jack", "pulse", "alsa").
  virtual std::vector<std::string> Drivers() = 0;
  // Null with a reason when the driver is not built in or cannot be reached; `clientName` names the program
  // where the driver shows clients (JACK).
  virtual std::unique_ptr<AudioDriver> OpenDriver(const std::string& name, const std::string& clientName,
                                                  std::string& error) = 0;
  // Whether the driver's server or devices answer now, asked without the libraries' complaints on standard
  // error, so that it can be asked again and again while a server is away. [any-thread] May take a moment.
  virtual bool DriverAnswers(const std::string& name);
  virtual std::unique_ptr<MidiInput> CreateMidiInput(const std::string& clientName, std::string& error) = 0;
  virtual std::unique_ptr<MidiOutput> CreateMidiOutput(const std::string& clientName, std::string& error) = 0;
};

// The index of the port called `wanted`: the exact name first, else the first name that begins with it (ALSA
// appends client and port numbers to its port names). None for an empty or unknown name. [any-thread]
std::optional<size_t> FindPortByName(const std::vector<std::string>& names, const std::string& wanted);

// The program's devices: RtAudio for PulseAudio and ALSA, RtMidi for the ALSA sequencer, and one JACK
// client named `jackClientName` for JACK audio and MIDI.
std::unique_ptr<DeviceLayer> MakeRtDeviceLayer(const std::string& jackClientName);

} // namespace iplug
