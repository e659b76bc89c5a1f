#include "RtAudioDriver.h"

#include "LibraryMessages.h"
#include "RtStreamErrors.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

namespace iplug
{

namespace
{

// RtAudio's error callback carries no user data; one program runs at most one stream at a time, so counts for
// the whole process serve. Counts rather than flags: a driver only looks at what came since it started its
// own stream, or since its last callback.
std::atomic<unsigned> sStreamErrors{0};
std::atomic<unsigned> sFailedWrites{0};
// An error while opening or starting a stream is reported on the calling thread, inside the RtAudio call, and
// its text is kept for the caller; on any other thread (the audio thread among them) the callback only
// counts.
thread_local bool tKeepErrorText = false;
thread_local std::string tLastError;

void OnRtAudioError(RtAudioError::Type type, const std::string& text)
{
  switch (ClassifyStreamError(type, text))
  {
  case StreamErrorKind::kHarmless:
    return;
  case StreamErrorKind::kFailedWrite:
    sFailedWrites.fetch_add(1, std::memory_order_relaxed);
    return;
  case StreamErrorKind::kEndsStream:
    break;
  }
  if (tKeepErrorText)
  {
    tLastError = text;
    return;
  }
  sStreamErrors.fetch_add(1, std::memory_order_release);
}

// RtAudio's PulseAudio back end keeps what it lists, and the main loop it lists with, in variables of the
// process: two listings at once mix their answers, and the end of one can stop the other's loop, which then
// waits for ever. Every listing and opening (the watcher's look for a server among them) takes its turn here;
// one that waits for long gives up, as if nothing answered.
std::timed_mutex sLibraryTurn;
constexpr std::chrono::seconds kTurnPatience{2};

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
      : mName(std::move(name)), mClientName(std::move(clientName)), mAudio(api), mLister(api)
  {
  }

  ~RtAudioDriver() override { CloseStream(); }

  std::string Name() const override { return mName; }

  std::vector<AudioDeviceInfo> OutputDevices() override
  {
    QuietLibraries quiet;
    std::vector<AudioDeviceInfo> devices;
    std::unique_lock<std::timed_mutex> turn(sLibraryTurn, kTurnPatience);
    if (!turn.owns_lock()) return devices;
    // Listed on an RtAudio of their own: where a card vanishes between the count and the look, RtAudio raises
    // an error that, on the object that plays, aborts the stream (its error callback is set).
    unsigned count = 0;
    try
    {
      count = mLister.getDeviceCount();
    }
    catch (const std::exception&)
    {
      // A driver that fails while counting has no usable devices.
    }
    for (unsigned i = 0; i < count; ++i)
    {
      RtAudio::DeviceInfo info;
      try
      {
        info = mLister.getDeviceInfo(i);
      }
      catch (const std::exception&)
      {
        break; // the count is out of date: a card went meanwhile
      }
      // The device the stream holds may refuse to open a second time (an ALSA card): what it was when the
      // stream opened stands for it.
      if ((!info.probed || info.outputChannels == 0) && mStreamOpen && i == mStreamDevice.id)
      {
        devices.push_back(mStreamDevice);
        continue;
      }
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
    mListed = devices;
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
      std::unique_lock<std::timed_mutex> turn(sLibraryTurn, kTurnPatience);
      if (!turn.owns_lock())
      {
        error = "another look at the audio devices does not end";
        return false;
      }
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
    mStreamOpen = true;
    mStreamDevice = AudioDeviceInfo{};
    mStreamDevice.id = deviceId;
    for (const AudioDeviceInfo& d : mListed)
      if (d.id == deviceId) mStreamDevice = d;
    bufferFrames = frames;
    sampleRate = mAudio.getStreamSampleRate();
    return true;
  }

  bool StartStream(std::string& error) override
  {
    QuietLibraries quiet;
    ErrorTextScope keepText;
    // Taken before the callback can run: it compares against them.
    mErrorsAtStart.store(sStreamErrors.load(std::memory_order_acquire), std::memory_order_release);
    mWrites.Reset(sFailedWrites.load(std::memory_order_relaxed));
    mWritesLost.store(false, std::memory_order_release);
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
    return FailedSinceStart() || mWritesLost.load(std::memory_order_acquire) || !mAudio.isStreamOpen();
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
    mStreamOpen = false;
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
    // A stream whose server or device has gone fails every write at once, and RtAudio's thread would call
    // again straight away, for ever. Asking RtAudio to abort makes that thread wait until the stream is
    // closed; only from here can it be stopped without a race with the write it is in.
    if (self->FailedSinceStart()) return 2;
    if (self->mWrites.Lost(sFailedWrites.load(std::memory_order_relaxed), std::chrono::steady_clock::now()))
    {
      self->mWritesLost.store(true, std::memory_order_release);
      return 2;
    }
    auto* samples = static_cast<double*>(outputBuffer);
    const size_t nChannels = self->mChannels.size();
    if (self->mWrites.Failing())
    {
      std::memset(samples, 0, sizeof(double) * nChannels * nFrames);
      return 0;
    }
    for (size_t ch = 0; ch < nChannels; ++ch)
      self->mChannels[ch] = samples + ch * nFrames;
    self->mCallback->ProcessDeviceBuffer(self->mChannels.data(), static_cast<int>(nChannels),
                                         static_cast<int>(nFrames));
    return 0;
  }

  std::string mName;
  std::string mClientName;
  RtAudio mAudio;  // owns the stream; never lists
  RtAudio mLister; // lists the devices
  std::vector<AudioDeviceInfo> mListed;
  AudioDeviceInfo mStreamDevice; // as listed when the stream opened
  bool mStreamOpen = false;
  std::atomic<bool> mStarted{false};
  std::atomic<unsigned> mErrorsAtStart{0};
  std::atomic<bool> mWritesLost{false};
  LastingWriteFailure mWrites; // [audio-thread] once the stream runs
  AudioStreamCallback* mCallback = nullptr;
  std::vector<double*> mChannels; // sized when the stream opens, so the callback never allocates
};

} // namespace

bool RtAudioHasApi(RtAudio::Api api)
{
  std::vector<RtAudio::Api> apis;
  RtAudio::getCompiledApi(apis);
  return std::find(apis.begin(), apis.end(), api) != apis.end();
}

std::unique_ptr<AudioDriver> MakeRtAudioDriver(const std::string& name, RtAudio::Api api,
                                               const std::string& clientName)
{
  return std::make_unique<RtAudioDriver>(name, api, clientName);
}

} // namespace iplug
