#include "JackDevices.h"
#include "JackClient.h"

#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>

namespace iplug
{

namespace
{

// The longest buffer handed to the host at once; a longer JACK period is rendered in pieces.
constexpr jack_nframes_t kPieceFrames = 1024;

// Whether the connections looked at when the server had told of `breaks` breaks hold still: nothing was
// undone since. PipeWire makes a connection a moment after it says yes, so one just made is taken as made
// until something breaks, rather than looked for (and made twice) at once. [ui-thread]
bool Unbroken(const JackClient& client, std::optional<unsigned> breaks)
{
  return breaks && *breaks == client.Breaks();
}

class JackAudioDriver final : public AudioDriver, private JackProcessPart
{
public:
  explicit JackAudioDriver(std::string clientName) : mClientName(std::move(clientName)) {}
  ~JackAudioDriver() override
  {
    DropPorts();
    if (mClient) mClient->ClearNotice(this);
  }

  std::string Name() const override { return "jack"; }

  std::vector<AudioDeviceInfo> OutputDevices() override
  {
    mListed.clear();
    std::string error;
    if (!HaveClient(error) || mClient->Lost()) return {};
    const unsigned rate = jack_get_sample_rate(mClient->Handle());
    std::vector<AudioDeviceInfo> devices;
    for (const std::string& port : mClient->OtherPorts(JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput))
    {
      const std::string owner = port.substr(0, port.find(':'));
      auto device = std::find_if(devices.begin(), devices.end(),
                                 [&](const AudioDeviceInfo& d) { return d.name == owner; });
      if (device == devices.end())
      {
        AudioDeviceInfo d;
        d.id = static_cast<unsigned>(devices.size());
        d.name = owner;
        d.isDefaultOutput = devices.empty();
        d.sampleRates = {rate};
        d.preferredSampleRate = rate;
        devices.push_back(std::move(d));
        device = devices.end() - 1;
      }
      ++device->outputChannels;
    }
    for (const AudioDeviceInfo& d : devices)
      mListed.push_back(d.name);
    return devices;
  }

  bool OpenStream(unsigned deviceId, int nChannels, unsigned& sampleRate, unsigned& bufferFrames,
                  AudioStreamCallback& callback, std::string& error) override
  {
    CloseStream();
    if (!HaveClient(error)) return false;
    if (mClient->Lost())
    {
      error = "the JACK server went away";
      return false;
    }
    if (deviceId >= mListed.size())
    {
      error = "no JACK device " + std::to_string(deviceId);
      return false;
    }
    if (mListed[deviceId] != mDevice)
    {
      // Only the connections this driver made go; those others made to its ports stay.
      DisconnectDevice();
      mDevice = mListed[deviceId];
      mDevicePorts.clear();
    }
    if (!ListDevicePorts())
    {
      error = "the JACK device \"" + mDevice + "\" has no inputs now";
      return false;
    }
    // The ports stay registered from one stream to the next while their number holds, so that what others
    // connected to them stays connected.
    if (mPorts.size() != static_cast<size_t>(nChannels) && !MakePorts(nChannels, error)) return false;
    mCallback = &callback;
    sampleRate = jack_get_sample_rate(mClient->Handle());
    bufferFrames = jack_get_buffer_size(mClient->Handle());
    return true;
  }

  bool StartStream(std::string& error) override
  {
    if (mPorts.empty() || mCallback == nullptr)
    {
      error = "no stream is open";
      return false;
    }
    mPlaying.store(true, std::memory_order_release);
    ConnectDevice();
    mStarted.store(true, std::memory_order_release);
    return true;
  }

  bool IsStreamRunning() override { return mStarted.load(std::memory_order_acquire) && !mClient->Lost(); }

  bool StreamLost() override { return mStarted.load(std::memory_order_acquire) && mClient->Lost(); }

  unsigned CurrentBufferFrames() const override { return mClient ? mClient->BufferFrames() : 0; }

  unsigned CurrentSampleRate() const override { return mClient ? mClient->SampleRate() : 0; }

  void SetChangeNotice(std::function<void()> notice) override
  {
    mNotice = std::move(notice);
    if (mClient) mClient->SetNotice(this, mNotice);
  }

  bool ServerSetsFormat() const override { return true; }

  bool DevicePresent() override
  {
    if (!mStarted.load(std::memory_order_acquire) || mDevicePorts.empty()) return true;
    return std::any_of(mDevicePorts.begin(), mDevicePorts.end(),
                       [this](const std::string& port) { return mClient->HasPort(port); });
  }

  bool DeviceConnected() override
  {
    if (!mStarted.load(std::memory_order_acquire) || Unbroken(*mClient, mHeldAt)) return true;
    const unsigned breaks = mClient->Breaks();
    if (!std::all_of(mConnections.begin(), mConnections.end(),
                     [this](const auto& pair) { return mClient->Connected(pair.first, pair.second); }))
      return false;
    mHeldAt = breaks;
    return true;
  }

  bool ReconnectDevice(std::string& error) override
  {
    if (!ListDevicePorts())
    {
      error = "the JACK device \"" + mDevice + "\" has no inputs now";
      return false;
    }
    // Never connected (the server refused): tried once more, as at the start.
    if (mConnections.empty())
    {
      ConnectDevice();
      return true;
    }
    // Each connection made before, port by port: a device whose ports come one by one (PipeWire) is connected
    // as far as it is there, and the rest once the server tells of them.
    const unsigned breaks = mClient->Breaks();
    bool all = true;
    for (const auto& [from, to] : mConnections)
      if (!mClient->Connected(from, to) && !(mClient->HasPort(to) && mClient->Connect(from, to, error)))
        all = false;
    if (!all)
    {
      error = "not every input of the JACK device \"" + mDevice + "\" is back yet";
      return false;
    }
    mHeldAt = breaks;
    return true;
  }

  std::string TakeWarning() override { return std::exchange(mWarning, std::string()); }

  void AbortStream() override
  {
    mStarted.store(false, std::memory_order_release);
    mPlaying.store(false, std::memory_order_release);
  }

  void CloseStream() override
  {
    AbortStream();
    // The ports play silence from the next cycle on; none still renders through the callback after this.
    if (mClient) mClient->WaitForCycle();
    mCallback = nullptr;
  }

private:
  bool HaveClient(std::string& error)
  {
    if (!mClient)
    {
      mClient = JackClient::Acquire(mClientName, error);
      if (mClient && mNotice) mClient->SetNotice(this, mNotice);
    }
    return mClient != nullptr;
  }

  // The device's inputs as the server lists them now. None listed leaves those last seen in place: the stream
  // keeps looking for them, so that a device gone between two looks is still said to be gone.
  bool ListDevicePorts()
  {
    const std::string prefix = mDevice + ":";
    std::vector<std::string> ports;
    for (const std::string& port : mClient->OtherPorts(JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput))
      if (port.rfind(prefix, 0) == 0) ports.push_back(port);
    if (ports.empty()) return false;
    mDevicePorts = std::move(ports);
    return true;
  }

  // Channel N to the device's input N. A server may refuse (jackd -a): the ports then stay for others to
  // connect, and the refusal is a warning.
  void ConnectDevice()
  {
    mHeldAt = mClient->Breaks();
    std::string error;
    for (size_t ch = 0; ch < mPorts.size() && ch < mDevicePorts.size(); ++ch)
    {
      const std::string from = jack_port_name(mPorts[ch]);
      if (mClient->Connect(from, mDevicePorts[ch], error))
        mConnections.emplace_back(from, mDevicePorts[ch]);
      else
        mWarning = error + "; its ports wait for a connection";
    }
  }

  void DisconnectDevice()
  {
    for (const auto& [from, to] : mConnections)
      mClient->Disconnect(from, to);
    mConnections.clear();
  }

  bool MakePorts(int nChannels, std::string& error)
  {
    DropPorts();
    for (int ch = 0; ch < nChannels; ++ch)
    {
      jack_port_t* port = mClient->RegisterPort("outport " + std::to_string(ch), JACK_DEFAULT_AUDIO_TYPE,
                                                JackPortIsOutput, error);
      if (port == nullptr)
      {
        DropPorts();
        return false;
      }
      mPorts.push_back(port);
    }
    mPieces.assign(mPorts.size(), std::vector<double>(kPieceFrames));
    mPiecePointers.assign(mPorts.size(), nullptr);
    mOutputs.assign(mPorts.size(), nullptr);
    if (!mClient->AddPart(*this))
    {
      error = "the JACK client runs too many ports";
      DropPorts();
      return false;
    }
    mPartAdded = true;
    return true;
  }

  void DropPorts()
  {
    AbortStream();
    if (mPartAdded) mClient->RemovePart(*this);
    mPartAdded = false;
    for (jack_port_t* port : mPorts)
      mClient->UnregisterPort(port);
    mPorts.clear();
    mConnections.clear();
  }

  // [audio-thread] JACK's buffers are floats; the host renders doubles, a piece at a time. Between streams
  // the ports play silence.
  void Process(jack_nframes_t nFrames) override
  {
    const size_t nChannels = mPorts.size();
    for (size_t ch = 0; ch < nChannels; ++ch)
      mOutputs[ch] = static_cast<float*>(jack_port_get_buffer(mPorts[ch], nFrames));
    if (!mPlaying.load(std::memory_order_acquire))
    {
      for (float* out : mOutputs)
        std::fill(out, out + nFrames, 0.0f);
      return;
    }
    for (jack_nframes_t done = 0; done < nFrames;)
    {
      const jack_nframes_t frames = std::min(kPieceFrames, nFrames - done);
      for (size_t ch = 0; ch < nChannels; ++ch)
        mPiecePointers[ch] = mPieces[ch].data();
      mCallback->ProcessDeviceBuffer(mPiecePointers.data(), static_cast<int>(nChannels),
                                     static_cast<int>(frames));
      for (size_t ch = 0; ch < nChannels; ++ch)
        for (jack_nframes_t i = 0; i < frames; ++i)
          mOutputs[ch][done + i] = static_cast<float>(mPieces[ch][i]);
      done += frames;
    }
  }

  std::string mClientName;
  std::shared_ptr<JackClient> mClient;
  std::function<void()> mNotice;
  std::optional<unsigned> mHeldAt;       // the breaks told of when the connections last held
  std::vector<std::string> mListed;      // device names by id, as last listed
  std::string mDevice;                   // the device the ports play to
  std::vector<std::string> mDevicePorts; // its inputs
  std::vector<std::pair<std::string, std::string>> mConnections; // those this driver made
  std::string mWarning;
  // Set while the process callback does not run this part (the ports and buffers), or does not play (the
  // callback).
  std::vector<jack_port_t*> mPorts;
  AudioStreamCallback* mCallback = nullptr;
  std::vector<std::vector<double>> mPieces;
  std::vector<double*> mPiecePointers;
  std::vector<float*> mOutputs;
  bool mPartAdded = false;
  std::atomic<bool> mPlaying{false};
  std::atomic<bool> mStarted{false};
};

// Timing clock, MIDI time code and active sensing are left out; everything else, system-exclusive messages
// among them, passes.
bool PassesInput(const jack_midi_event_t& event)
{
  if (event.size == 0) return false;
  const unsigned char status = event.buffer[0];
  return status != 0xF8 && status != 0xF1 && status != 0xFE;
}

class JackMidiInput final : public MidiInput, private JackProcessPart
{
public:
  explicit JackMidiInput(std::shared_ptr<JackClient> client) : mClient(std::move(client)) {}
  ~JackMidiInput() override
  {
    Close();
    mClient->ClearNotice(this);
  }

  std::vector<std::string> Sources() override
  {
    return mClient->OtherPorts(JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
  }

  bool Open(const std::string& source, const std::string& portName, std::string& error) override
  {
    Close();
    mPort = mClient->RegisterPort(portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, error);
    if (mPort == nullptr) return false;
    // A source the server will not connect is left for the user to connect; the port stays.
    std::string refused;
    if (!source.empty()) ConnectSource(source, refused);
    return true;
  }

  void SetHandler(MidiInputHandler handler, void* userData) override
  {
    if (mPort == nullptr) return;
    CancelHandler();
    mHandler = handler;
    mUserData = userData;
    // Before the audio, so that a message reaches the period it came in, at its frame.
    mPartAdded = mClient->AddPart(*this, JackPartStage::kInput);
  }

  void CancelHandler() override
  {
    if (mPartAdded) mClient->RemovePart(*this);
    mPartAdded = false;
  }

  void Close() override
  {
    CancelHandler();
    mClient->UnregisterPort(mPort);
    mPort = nullptr;
    mHeldAt.reset();
  }

  std::string Server() const override { return "jack"; }
  bool Lost() const override { return mClient->Lost(); }

  bool ConnectSource(const std::string& source, std::string& error) override
  {
    if (mPort == nullptr)
    {
      error = "the port is not open";
      return false;
    }
    const std::vector<std::string> sources = Sources();
    auto index = FindPortByName(sources, source);
    if (!index)
    {
      error = "no MIDI source named \"" + source + "\"";
      return false;
    }
    mHeldAt.reset();
    const unsigned breaks = mClient->Breaks();
    if (!mClient->Connect(sources[*index], jack_port_name(mPort), error)) return false;
    mHeldAt = breaks;
    return true;
  }

  bool SourceConnected(const std::string& source) override
  {
    if (mPort == nullptr) return false;
    const std::vector<std::string> sources = Sources();
    auto index = FindPortByName(sources, source);
    if (!index) return false;
    if (Unbroken(*mClient, mHeldAt)) return true;
    const unsigned breaks = mClient->Breaks();
    if (!mClient->Connected(sources[*index], jack_port_name(mPort))) return false;
    mHeldAt = breaks;
    return true;
  }

  void SetChangeNotice(std::function<void()> notice) override { mClient->SetNotice(this, std::move(notice)); }

  bool ChangeSource(const std::string& from, const std::string& to, std::string& error) override
  {
    if (mPort == nullptr)
    {
      error = "the port is not open";
      return false;
    }
    const std::vector<std::string> sources = Sources();
    if (auto index = FindPortByName(sources, from))
      mClient->Disconnect(sources[*index], jack_port_name(mPort));
    // A source that is not there yet is connected once it appears; the port waits meanwhile.
    std::string absent;
    mHeldAt.reset();
    if (!to.empty()) ConnectSource(to, absent);
    return true;
  }

private:
  // [audio-thread] Each message goes with its frame in the period.
  void Process(jack_nframes_t nFrames) override
  {
    void* buffer = jack_port_get_buffer(mPort, nFrames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < count; ++i)
    {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer, i) == 0 && PassesInput(event))
        mHandler(mUserData, event.buffer, event.size, static_cast<int>(std::min(event.time, nFrames - 1)));
    }
  }

  std::shared_ptr<JackClient> mClient;
  std::optional<unsigned> mHeldAt; // the breaks told of when the connection to the source last held
  // Set while the process callback does not run this part.
  jack_port_t* mPort = nullptr;
  MidiInputHandler mHandler = nullptr;
  void* mUserData = nullptr;
  bool mPartAdded = false;
};

class JackMidiOutput final : public MidiOutput, private JackProcessPart
{
public:
  JackMidiOutput(std::shared_ptr<JackClient> client, std::string portName)
      : mClient(std::move(client)), mPortName(std::move(portName))
  {
  }
  ~JackMidiOutput() override { Close(); }

  std::vector<std::string> Destinations() override
  {
    return mClient->OtherPorts(JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
  }

  bool Open(const std::string& destination, const std::string&, std::string& error) override
  {
    Close();
    const std::vector<std::string> destinations = Destinations();
    auto index = FindPortByName(destinations, destination);
    if (!index)
    {
      error = "no MIDI destination named \"" + destination + "\"";
      return false;
    }
    mPort = mClient->RegisterPort(mPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, error);
    if (mPort == nullptr) return false;
    mPartAdded = mClient->AddPart(*this);
    if (!mPartAdded || !mClient->Connect(jack_port_name(mPort), destinations[*index], error))
    {
      if (!mPartAdded) error = "the JACK client runs too many ports";
      Close();
      return false;
    }
    return true;
  }

  void Close() override
  {
    if (mPartAdded) mClient->RemovePart(*this);
    mPartAdded = false;
    mClient->UnregisterPort(mPort);
    mPort = nullptr;
  }

  std::string Server() const override { return "jack"; }
  bool Lost() const override { return mClient->Lost(); }

private:
  // [audio-thread] The program sends nothing; an output port's buffer is emptied at every cycle all the same.
  void Process(jack_nframes_t nFrames) override
  {
    jack_midi_clear_buffer(jack_port_get_buffer(mPort, nFrames));
  }

  std::shared_ptr<JackClient> mClient;
  std::string mPortName;
  jack_port_t* mPort = nullptr;
  bool mPartAdded = false;
};

} // namespace

std::unique_ptr<AudioDriver> MakeJackAudioDriver(const std::string& clientName)
{
  return std::make_unique<JackAudioDriver>(clientName);
}

std::unique_ptr<MidiInput> MakeJackMidiInput(const std::string& clientName, std::string& error)
{
  auto client = JackClient::Acquire(clientName, error);
  return client ? std::make_unique<JackMidiInput>(std::move(client)) : nullptr;
}

std::unique_ptr<MidiOutput> MakeJackMidiOutput(const std::string& clientName, const std::string& portName,
                                               std::string& error)
{
  auto client = JackClient::Acquire(clientName, error);
  return client ? std::make_unique<JackMidiOutput>(std::move(client), portName) : nullptr;
}

} // namespace iplug
