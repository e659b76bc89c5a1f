// The device layer on RtAudio and RtMidi.
#include "DeviceLayer.h"
#include "LibraryMessages.h"

#include <RtAudio.h>
#include <RtMidi.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace iplug
{

namespace
{

struct DriverName
{
  const char* name;
  RtAudio::Api api;
};

constexpr DriverName kDrivers[] = {
    {"jack", RtAudio::UNIX_JACK},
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
  if (type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING) return;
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

// Asks for a JACK server without starting one.
bool JackServerAnswers()
{
  jack_status_t status{};
  jack_client_t* client = jack_client_open("probe", JackNoStartServer, &status);
  if (client) jack_client_close(client);
  return client != nullptr;
}

// Runs jobs one at a time on a thread of its own, which waits between them in a shallow frame.
//
// RtAudio's JACK back end registers its xrun callback with the address of a local variable of the function
// that opens the stream, and writes through it at every xrun for as long as the stream lives: into the stack
// of whichever thread opened it, deep below where that thread is by then. A stream opened here leaves those
// writes in a region of this thread's stack that nothing uses while it waits.
class ParkedThread
{
public:
  ParkedThread() = default;
  ParkedThread(const ParkedThread&) = delete;
  ParkedThread& operator=(const ParkedThread&) = delete;
  ~ParkedThread()
  {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mStop = true;
    }
    mWake.notify_all();
    if (mThread.joinable()) mThread.join();
  }

  // Runs `job` there and returns once it has run. [any-thread, one caller at a time]
  void Run(const std::function<void()>& job)
  {
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mThread.joinable()) mThread = std::thread([this] { Serve(); });
    mJob = &job;
    mDone = false;
    mWake.notify_all();
    mWake.wait(lock, [this] { return mDone; });
  }

private:
  void Serve()
  {
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;)
    {
      mWake.wait(lock, [this] { return mStop || mJob != nullptr; });
      if (mStop) return;
      const std::function<void()>* job = mJob;
      mJob = nullptr;
      lock.unlock();
      (*job)();
      lock.lock();
      mDone = true;
      mWake.notify_all();
    }
  }

  std::mutex mMutex;
  std::condition_variable mWake;
  const std::function<void()>* mJob = nullptr;
  bool mDone = false;
  bool mStop = false;
  std::thread mThread;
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
    mOpener.Run(
        [&]
        {
          QuietLibraries quiet;
          ErrorTextScope keepText;
          try
          {
            mAudio.openStream(&out, nullptr, RTAUDIO_FLOAT64, sampleRate, &frames, &RtAudioDriver::Callback,
                              this, &options, &OnRtAudioError);
            opened = mAudio.isStreamOpen();
            if (!opened) error = tLastError.empty() ? "the stream did not open" : tLastError;
          }
          catch (const std::exception& e)
          {
            error = e.what();
          }
        });
    if (!opened) return false;
    bufferFrames = frames;
    sampleRate = mAudio.getStreamSampleRate();
    return true;
  }

  bool StartStream(std::string& error) override
  {
    QuietLibraries quiet;
    ErrorTextScope keepText;
    const unsigned errorsBefore = sStreamErrors.load(std::memory_order_acquire);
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
    mErrorsAtStart.store(errorsBefore, std::memory_order_release);
    mStarted.store(true, std::memory_order_release);
    return true;
  }

  bool IsStreamRunning() override { return mAudio.isStreamRunning(); }

  bool StreamLost() override
  {
    if (!mStarted.load(std::memory_order_acquire)) return false;
    if (sStreamErrors.load(std::memory_order_acquire) != mErrorsAtStart.load(std::memory_order_acquire))
      return true;
    // RtAudio's JACK back end closes the stream itself, from a thread of its own, when the server shuts the
    // client down; it calls no error callback for that.
    return !mAudio.isStreamOpen();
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
  static int Callback(void* outputBuffer, void*, unsigned int nFrames, double, RtAudioStreamStatus,
                      void* user)
  {
    auto* self = static_cast<RtAudioDriver*>(user);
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
  ParkedThread mOpener;           // opens the stream; outlives it, since the destructor closes it first
};

// The ALSA sequencer where it exists, else JACK. RtMidi's ALSA back end throws (after printing a complaint)
// where there is no sequencer device, so a missing device is not even tried; a throw still falls back.
template <typename Port> std::unique_ptr<Port> MakeMidiPort(const std::string& clientName, std::string& error)
{
  for (RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK})
  {
    if (api == RtMidi::LINUX_ALSA && ::access("/dev/snd/seq", R_OK | W_OK) != 0) continue;
    try
    {
      return std::make_unique<Port>(api, clientName);
    }
    catch (const std::exception& e)
    {
      error = e.what();
    }
  }
  return nullptr;
}

template <typename Port> std::string ServerOf(Port& port)
{
  return port.getCurrentApi() == RtMidi::UNIX_JACK ? "jack" : "";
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

  std::string Server() const override { return ServerOf(*mIn); }

private:
  static void Callback(double, std::vector<unsigned char>* message, void* user)
  {
    auto* self = static_cast<RtMidiInput*>(user);
    if (message != nullptr && !message->empty())
      self->mHandler(self->mUserData, message->data(), message->size());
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

  std::string Server() const override { return ServerOf(*mOut); }

private:
  std::unique_ptr<RtMidiOut> mOut;
};

class RtDeviceLayer final : public DeviceLayer
{
public:
  std::vector<std::string> Drivers() override
  {
    std::vector<std::string> names;
    for (const DriverName& d : kDrivers)
      if (IsCompiled(d.api)) names.push_back(d.name);
    return names;
  }

  std::unique_ptr<AudioDriver> OpenDriver(const std::string& name, const std::string& clientName,
                                          std::string& error) override
  {
    QuietLibraries quiet;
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
    QuietLibraries quiet;
    if (name == "jack") return IsCompiled(RtAudio::UNIX_JACK) && JackServerAnswers();
    return DeviceLayer::DriverAnswers(name);
  }

  std::unique_ptr<MidiInput> CreateMidiInput(const std::string& clientName, std::string& error) override
  {
    QuietLibraries quiet;
    auto in = MakeMidiPort<RtMidiIn>(clientName, error);
    return in ? std::make_unique<RtMidiInput>(std::move(in)) : nullptr;
  }

  std::unique_ptr<MidiOutput> CreateMidiOutput(const std::string& clientName, std::string& error) override
  {
    QuietLibraries quiet;
    auto out = MakeMidiPort<RtMidiOut>(clientName, error);
    return out ? std::make_unique<RtMidiOutput>(std::move(out)) : nullptr;
  }
};

} // namespace

std::unique_ptr<DeviceLayer> MakeRtDeviceLayer()
{
  FilterLibraryMessages();
  return std::make_unique<RtDeviceLayer>();
}

} // namespace iplug
