// The device layer: PulseAudio and ALSA audio on RtAudio, ALSA sequencer MIDI on RtMidi, and JACK audio and
// MIDI on the program's own JACK client.
#include "DeviceLayer.h"
#include "JackClient.h"
#include "JackDevices.h"
#include "LibraryMessages.h"
#include "RtStreamErrors.h"
#include "ServerProbe.h"

#include <RtAudio.h>
#include <RtMidi.h>

#include <algorithm>
#include <atomic>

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

bool IsCompiled(RtAudio::Api api)
{
  std::vector<RtAudio::Api> apis;
  RtAudio::getCompiledApi(apis);
  return std::find(apis.begin(), apis.end(), api) != apis.end();
}

// RtAudio's error callback carries no user data; one program runs at most one stream at a time, so a count of
// stream errors for the whole process serves. A count rather than a flag: a driver only looks at the errors
// since it started its own stream.
std::atomic<unsigned> sStreamErrors{0};
// An error while opening or starting a stream is reported on the calling thread, inside the RtAudio call, and
// its text is kept for the caller; on any other thread (the audio thread among them) the callback only
// counts.
thread_local bool tKeepErrorText = false;
thread_local std::string tLastError;

void OnRtAudioError(RtAudioError::Type type, const std::string& text)
{
  if (!EndsTheStream(type, text)) return;
  if (tKeepErrorText)
  {
    tLastError = text;
    return;
  }
  sStreamErrors.fetch_add(1, std::memory_order_release);
}

// Keeps the error texts of the RtAudio calls made while it lives.
class ErrorTextScope
{
public:
  ErrorTextScope()
  {
    tLastError.clear();
    tKeepErrorText = true;
  }
  ~ErrorTextScope() { tKeepErrorText = false; }
};

class RtAudioDriver final : public AudioDriver
{
public:
  RtAudioDriver(std::string name, RtAudio::Api api, std::string clientName)
      : mName(std::move(name)), mClientName(std::move(clientName)), mAudio(api)
  {
  }

  ~RtAudioDriver() override { CloseStream(); }

  std::string Name() const override { return mName; }

  std::vector<AudioDeviceInfo> OutputDevices() override
  {
    QuietLibraries quiet;
    std::vector<AudioDeviceInfo> devices;
    try
    {
      const unsigned count = mAudio.getDeviceCount();
      for (unsigned i = 0; i < count; ++i)
      {
        const RtAudio::DeviceInfo info = mAudio.getDeviceInfo(i);
        if (!info.probed || info.outputChannels == 0) continue;
        AudioDeviceInfo d;
        d.id = i;
        d.name = info.name;
        d.outputChannels = info.outputChannels;
        d.isDefaultOutput = info.isDefaultOutput;
        d.sampleRates = info.sampleRates;
        d.preferredSampleRate = info.preferredSampleRate;
        devices.push_back(std::move(d));
      }
    }
    catch (const std::exception&)
    {
      // A driver that fails while listing has no usable devices.
    }
    return devices;
  }

  bool OpenStream(unsigned deviceId, int nChannels, unsigned& sampleRate, unsigned& bufferFrames,
                  AudioStreamCallback& callback, std::string& error) override
  {
    QuietLibraries quiet;
    CloseStream();
    mCallback = &callback;
    mChannels.assign(static_cast<size_t>(nChannels), nullptr);
    RtAudio::StreamParameters out;
    out.deviceId = deviceId;
    out.nChannels = static_cast<unsigned>(nChannels);
    out.firstChannel = 0;
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_NONINTERLEAVED;
    options.streamName = mClientName;
    unsigned frames = bufferFrames;
    bool opened = false;
    {
      ErrorTextScope keepText;
      try
      {
        mAudio.openStream(&out, nullptr, RTAUDIO_FLOAT64, sampleRate, &frames, &RtAudioDriver::Callback, this,
                          &options, &OnRtAudioError);
        opened = mAudio.isStreamOpen();
        if (!opened) error = tLastError.empty() ? "the stream did not open" : tLastError;
      }
      catch (const std::exception& e)
      {
        error = e.what();
      }
    }
    if (!opened) return false;
    bufferFrames = frames;
    sampleRate = mAudio.getStreamSampleRate();
    return true;
  }

  bool StartStream(std::string& error) override
  {
    QuietLibraries quiet;
    ErrorTextScope keepText;
    // Taken before the callback can run: it compares against it.
    mErrorsAtStart.store(sStreamErrors.load(std::memory_order_acquire), std::memory_order_release);
    try
    {
      mAudio.startStream();
    }
    catch (const std::exception& e)
    {
      error = e.what();
      return false;
    }
    if (!mAudio.isStreamRunning())
    {
      error = tLastError.empty() ? "the stream did not start" : tLastError;
      return false;
    }
    mStarted.store(true, std::memory_order_release);
    return true;
  }

  bool IsStreamRunning() override { return mAudio.isStreamRunning(); }

  bool StreamLost() override
  {
    if (!mStarted.load(std::memory_order_acquire)) return false;
    return FailedSinceStart() || !mAudio.isStreamOpen();
  }

  void AbortStream() override
  {
    QuietLibraries quiet;
    mStarted.store(false, std::memory_order_release);
    try
    {
      if (mAudio.isStreamRunning()) mAudio.abortStream();
    }
    catch (const std::exception&)
    {
    }
  }

  void CloseStream() override
  {
    QuietLibraries quiet;
    try
    {
      if (mAudio.isStreamOpen()) mAudio.closeStream();
    }
    catch (const std::exception&)
    {
    }
  }

private:
  // Whether a stream error has come since the stream was started. [any-thread] Never blocks.
  bool FailedSinceStart() const
  {
    return sStreamErrors.load(std::memory_order_acquire) != mErrorsAtStart.load(std::memory_order_acquire);
  }

  // RtAudio's stream callback. [audio-thread] Allocates, locks and blocks nothing.
  static int Callback(void* outputBuffer, void*, unsigned int nFrames, double, RtAudioStreamStatus,
                      void* user)
  {
    auto* self = static_cast<RtAudioDriver*>(user);
    // A stream whose server has gone fails every write at once, and RtAudio's thread would call again
    // straight away, for ever. Asking RtAudio to abort makes that thread wait until the stream is closed;
    // only from here can it be stopped without a race with the write it is in.
    if (self->FailedSinceStart()) return 2;
    auto* samples = static_cast<double*>(outputBuffer);
    const size_t nChannels = self->mChannels.size();
    for (size_t ch = 0; ch < nChannels; ++ch)
      self->mChannels[ch] = samples + ch * nFrames;
    self->mCallback->ProcessDeviceBuffer(self->mChannels.data(), static_cast<int>(nChannels),
                                         static_cast<int>(nFrames));
    return 0;
  }

  std::string mName;
  std::string mClientName;
  RtAudio mAudio;
  std::atomic<bool> mStarted{false};
  std::atomic<unsigned> mErrorsAtStart{0};
  AudioStreamCallback* mCallback = nullptr;
  std::vector<double*> mChannels; // sized when the stream opens, so the callback never allocates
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
      if (IsCompiled(d.api)) names.push_back(d.name);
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
      if (!IsCompiled(d.api))
      {
        error = "the audio driver \"" + name + "\" is not built into RtAudio";
        return nullptr;
      }
      try
      {
        return std::make_unique<RtAudioDriver>(name, d.api, clientName);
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
