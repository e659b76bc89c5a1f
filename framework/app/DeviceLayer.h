// The audio and MIDI devices the standalone host uses, behind small interfaces: RtAudio, RtMidi and JACK in
// the program, a scripted fake in tests.
#pragma once

#include <cstddef>
#include <functional>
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
  // The period the server runs the open stream at now, which a server (JACK, PipeWire) may change while it
  // plays; 0 when it keeps the size the stream opened with. [any-thread] Never blocks.
  virtual unsigned CurrentBufferFrames() const { return 0; }
  // The rate the server runs the open stream at now, which a server (JACK, PipeWire) may change while it
  // plays; 0 when it keeps the rate the stream opened with. [any-thread] Never blocks.
  virtual unsigned CurrentSampleRate() const { return 0; }
  // True where the server, not the stream, sets the rate and period (JACK): asking for others changes
  // nothing.
  virtual bool ServerSetsFormat() const { return false; }
  // Has `notice` called, on a thread of the server's, whenever the device, its connections or the rate may
  // have changed, so that they are looked at at once rather than at the next round; `notice` only notes and
  // wakes, and is not called once the driver is gone. Nothing where the driver hears no such news.
  // [ui-thread]
  virtual void SetChangeNotice(std::function<void()> notice) { (void)notice; }
  // Whether the device the stream plays to is there: a JACK client's inputs can go while the stream plays
  // on. [ui-thread]
  virtual bool DevicePresent() { return true; }
  // Whether every connection the driver made to its device holds: a server drops them when the device's
  // ports go, however soon they come back. [ui-thread]
  virtual bool DeviceConnected() { return true; }
  // Connects the open stream to its device again, once DevicePresent says it has come back or
  // DeviceConnected that a connection is missing; false, to be tried again, while not all of them could be
  // made. [ui-thread]
  virtual bool ReconnectDevice(std::string& error)
  {
    error = "the driver cannot reconnect its device";
    return false;
  }
  // What went wrong without stopping the stream (an automatic connection a server refused), once; empty when
  // nothing did. [ui-thread]
  virtual std::string TakeWarning() { return {}; }
  virtual void AbortStream() = 0;
  virtual void CloseStream() = 0;
};

// Called for every complete incoming message; must not block. Inputs on threads of their own (RtMidi) pass
// kUntimedMidi as `frame`; an input that runs inside the audio server's cycle (JACK MIDI) passes the
// message's frame in the period that cycle renders, on the thread that renders it.
using MidiInputHandler = void (*)(void* userData, const unsigned char* bytes, size_t size, int frame);
inline constexpr int kUntimedMidi = -1;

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
  // True once the port's server went away; only closing it is left. [any-thread] Never blocks.
  virtual bool Lost() const { return false; }
  // Connects the open port to `source`, which appeared after it opened, keeping the connections it has;
  // false when the input can only do so by opening again. [ui-thread]
  virtual bool ConnectSource(const std::string& source, std::string& error)
  {
    (void)source;
    error = "the port connects its source only when it opens";
    return false;
  }
  // Whether the open port is connected to `source` now; true where the input cannot tell (it connects only
  // when it opens). [ui-thread]
  virtual bool SourceConnected(const std::string& source)
  {
    (void)source;
    return true;
  }
  // As AudioDriver::SetChangeNotice, for the sources and the port's connections.
  virtual void SetChangeNotice(std::function<void()> notice) { (void)notice; }
  // Moves the open port from the source `from` to `to` (either may be empty for none), keeping the other
  // connections it has; false when the input can only do so by opening again. [ui-thread]
  virtual bool ChangeSource(const std::string& from, const std::string& to, std::string& error)
  {
    (void)from;
    return ConnectSource(to, error);
  }
};

// A MIDI output port connected to a named destination. [ui-thread]
class MidiOutput
{
public:
  virtual ~MidiOutput() = default;
  virtual std::vector<std::string> Destinations() = 0;
  virtual bool Open(const std::string& destination, const std::string& portName, std::string& error) = 0;
  virtual void Close() = 0;
  // As MidiInput::Server and MidiInput::Lost.
  virtual std::string Server() const { return {}; }
  virtual bool Lost() const { return false; }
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
