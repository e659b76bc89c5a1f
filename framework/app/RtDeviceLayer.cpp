// The device layer: PulseAudio and ALSA audio on RtAudio, ALSA sequencer MIDI on RtMidi, and JACK audio and
// MIDI on the program's own JACK client.
#include "DeviceLayer.h"
#include "JackClient.h"
#include "JackDevices.h"
#include "LibraryMessages.h"
#include "RtAudioDriver.h"
#include "ServerProbe.h"

#include <RtMidi.h>

namespace iplug
{

namespace
{

struct DriverName
{
  const char* name;
  RtAudio::Api api;
};

// JACK is driven by the program's own client; these go through RtAudio.
constexpr DriverName kDrivers[] = {
    {"pulse", RtAudio::LINUX_PULSE},
    {"alsa", RtAudio::LINUX_ALSA},
};

// RtMidi's ALSA sequencer port where the sequencer exists, else null (with a reason when it failed). RtMidi's
// ALSA back end throws (after printing a complaint) where there is no sequencer device, so a missing device
// is not even tried.
template <typename Port>
std::unique_ptr<Port> MakeSequencerPort(const ServerPlaces& places, const std::string& clientName,
                                        std::string& error)
{
  if (!SequencerExists(places)) return nullptr;
  try
  {
    return std::make_unique<Port>(RtMidi::LINUX_ALSA, clientName);
  }
  catch (const std::exception& e)
  {
    error = e.what();
  }
  return nullptr;
}

std::vector<std::string> PortNames(RtMidi& port)
{
  std::vector<std::string> names;
  try
  {
    const unsigned count = port.getPortCount();
    for (unsigned i = 0; i < count; ++i)
      names.push_back(port.getPortName(i));
  }
  catch (const std::exception&)
  {
  }
  return names;
}

class RtMidiInput final : public MidiInput
{
public:
  explicit RtMidiInput(std::unique_ptr<RtMidiIn> in) : mIn(std::move(in)) {}
  ~RtMidiInput() override
  {
    QuietLibraries quiet;
    mIn.reset();
  }

  std::vector<std::string> Sources() override
  {
    QuietLibraries quiet;
    return PortNames(*mIn);
  }

  bool Open(const std::string& source, const std::string& portName, std::string& error) override
  {
    QuietLibraries quiet;
    try
    {
      if (auto index = FindPortByName(Sources(), source))
        mIn->openPort(static_cast<unsigned>(*index), portName);
      else
        mIn->openVirtualPort(portName);
    }
    catch (const std::exception& e)
    {
      error = e.what();
      return false;
    }
    return true;
  }

  void SetHandler(MidiInputHandler handler, void* userData) override
  {
    QuietLibraries quiet;
    mHandler = handler;
    mUserData = userData;
    // System-exclusive messages pass; timing clock and active sensing stay filtered.
    mIn->ignoreTypes(false, true, true);
    mIn->setCallback(&RtMidiInput::Callback, this);
  }

  void CancelHandler() override
  {
    QuietLibraries quiet;
    try
    {
      mIn->cancelCallback();
    }
    catch (const std::exception&)
    {
    }
  }

  void Close() override
  {
    QuietLibraries quiet;
    try
    {
      mIn->closePort();
    }
    catch (const std::exception&)
    {
    }
  }

private:
  static void Callback(double, std::vector<unsigned char>* message, void* user)
  {
    auto* self = static_cast<RtMidiInput*>(user);
    if (message != nullptr && !message->empty())
      self->mHandler(self->mUserData, message->data(), message->size(), kUntimedMidi);
  }

  std::unique_ptr<RtMidiIn> mIn;
  MidiInputHandler mHandler = nullptr;
  void* mUserData = nullptr;
};

class RtMidiOutput final : public MidiOutput
{
public:
  explicit RtMidiOutput(std::unique_ptr<RtMidiOut> out) : mOut(std::move(out)) {}
  ~RtMidiOutput() override
  {
    QuietLibraries quiet;
    mOut.reset();
  }

  std::vector<std::string> Destinations() override
  {
    QuietLibraries quiet;
    return PortNames(*mOut);
  }

  bool Open(const std::string& destination, const std::string& portName, std::string& error) override
  {
    QuietLibraries quiet;
    auto index = FindPortByName(Destinations(), destination);
    if (!index)
    {
      error = "no MIDI destination named \"" + destination + "\"";
      return false;
    }
    try
    {
      mOut->openPort(static_cast<unsigned>(*index), portName);
    }
    catch (const std::exception& e)
    {
      error = e.what();
      return false;
    }
    return true;
  }

  void Close() override
  {
    QuietLibraries quiet;
    try
    {
      mOut->closePort();
    }
    catch (const std::exception&)
    {
    }
  }

private:
  std::unique_ptr<RtMidiOut> mOut;
};

class RtDeviceLayer final : public DeviceLayer
{
public:
  explicit RtDeviceLayer(std::string jackClientName) : mJackClientName(std::move(jackClientName)) {}

  std::vector<std::string> Drivers() override
  {
    std::vector<std::string> names = {"jack"};
    for (const DriverName& d : kDrivers)
      if (RtAudioHasApi(d.api)) names.push_back(d.name);
    return names;
  }

  std::unique_ptr<AudioDriver> OpenDriver(const std::string& name, const std::string& clientName,
                                          std::string& error) override
  {
    QuietLibraries quiet;
    if (name == "jack") return MakeJackAudioDriver(mJackClientName);
    for (const DriverName& d : kDrivers)
    {
      if (name != d.name) continue;
      if (!RtAudioHasApi(d.api))
      {
        error = "the audio driver \"" + name + "\" is not built into RtAudio";
        return nullptr;
      }
      try
      {
        return MakeRtAudioDriver(name, d.api, clientName);
      }
      catch (const std::exception& e)
      {
        error = e.what();
        return nullptr;
      }
    }
    error = "unknown audio driver \"" + name + "\"";
    return nullptr;
  }

  bool DriverAnswers(const std::string& name) override
  {
    // Asked twice a second while nothing plays: a server that is not there at all costs only a look.
    if (!DriverMayAnswer(name, ServerPlaces::FromEnvironment())) return false;
    QuietLibraries quiet;
    if (name == "jack") return JackServerAnswers(mJackClientName);
    return DeviceLayer::DriverAnswers(name);
  }

  // The ALSA sequencer where it exists, else JACK.
  std::unique_ptr<MidiInput> CreateMidiInput(const std::string& clientName, std::string& error) override
  {
    QuietLibraries quiet;
    const ServerPlaces places = ServerPlaces::FromEnvironment();
    if (auto in = MakeSequencerPort<RtMidiIn>(places, clientName, error))
      return std::make_unique<RtMidiInput>(std::move(in));
    if (NoMidiSystem(places, error)) return nullptr;
    return MakeJackMidiInput(mJackClientName, error);
  }

  std::unique_ptr<MidiOutput> CreateMidiOutput(const std::string& clientName, std::string& error) override
  {
    QuietLibraries quiet;
    const ServerPlaces places = ServerPlaces::FromEnvironment();
    if (auto out = MakeSequencerPort<RtMidiOut>(places, clientName, error))
      return std::make_unique<RtMidiOutput>(std::move(out));
    if (NoMidiSystem(places, error)) return nullptr;
    return MakeJackMidiOutput(mJackClientName, clientName, error);
  }

private:
  // True, with the reason, when neither the sequencer nor a JACK server is there; the watcher asks again
  // every round while a port is missing, and the preferences window shows the reason. [any-thread]
  static bool NoMidiSystem(const ServerPlaces& places, std::string& error)
  {
    if (SequencerExists(places) || JackMayAnswer(places)) return false;
    error = std::string("no ALSA sequencer (") + kSequencerDevice + ") and no JACK server";
    return true;
  }

  std::string mJackClientName;
};

} // namespace

std::unique_ptr<DeviceLayer> MakeRtDeviceLayer(const std::string& jackClientName)
{
  FilterLibraryMessages();
  return std::make_unique<RtDeviceLayer>(jackClientName);
}

} // namespace iplug
