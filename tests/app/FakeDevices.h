// A scripted device layer and plug-in for the standalone host's tests: every call is logged in order, and
// the audio "device" either runs its own callback thread or is driven buffer by buffer by the test.
#pragma once

#include "AppPlugin.h"
#include "DeviceLayer.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vqtest
{

class CallLog
{
public:
  void Add(std::string call)
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.push_back(std::move(call));
  }
  std::vector<std::string> Calls()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
  }
  void Clear()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.clear();
  }

private:
  std::mutex mMutex;
  std::vector<std::string> mCalls;
};

struct FakeDriverSetup
{
  std::vector<iplug::AudioDeviceInfo> devices;
  bool openFails = false;
  unsigned openedFrames = 0; // 0: what was asked
  bool threaded = false;     // a callback thread delivers buffers until the stream is aborted
  bool stalls = false;       // the callback thread stops calling back once the host asks for the last buffer
  bool serverSetsFormat = false; // as JACK: the rate and period are the server's
  std::string warning;           // said once after each start (a connection the server refused)
};

inline iplug::AudioDeviceInfo Device(unsigned id, std::string name, bool isDefault,
                                     std::vector<unsigned> rates = {}, unsigned channels = 2)
{
  iplug::AudioDeviceInfo d;
  d.id = id;
  d.name = std::move(name);
  d.isDefaultOutput = isDefault;
  d.outputChannels = channels;
  d.sampleRates = std::move(rates);
  d.preferredSampleRate = d.sampleRates.empty() ? 0 : d.sampleRates.front();
  return d;
}

// Every device buffer a fake stream delivered, kept beyond the stream's deletion.
class BufferHistory
{
public:
  using Buffer = std::vector<std::vector<double>>; // channels of frames
  void Add(const Buffer& buffer)
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mBuffers.push_back(buffer);
  }
  std::vector<Buffer> Buffers()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mBuffers;
  }

private:
  std::mutex mMutex;
  std::vector<Buffer> mBuffers;
};

class FakeAudioDriver final : public iplug::AudioDriver
{
public:
  FakeAudioDriver(std::string name, FakeDriverSetup setup, CallLog& log,
                  std::shared_ptr<BufferHistory> history)
      : mName(std::move(name)), mSetup(std::move(setup)), mLog(log), mHistory(std::move(history))
  {
  }
  ~FakeAudioDriver() override
  {
    StopThread();
    mLog.Add("audio:delete");
    if (onDelete) onDelete(this);
  }
  std::function<void(FakeAudioDriver*)> onDelete;

  std::string Name() const override { return mName; }
  std::vector<iplug::AudioDeviceInfo> OutputDevices() override
  {
    std::lock_guard<std::mutex> lock(mDevicesMutex);
    return mSetup.devices;
  }
  // A device appears while the driver lives. [test thread]
  void AddDevice(iplug::AudioDeviceInfo device)
  {
    std::lock_guard<std::mutex> lock(mDevicesMutex);
    mSetup.devices.push_back(std::move(device));
  }
  // A listed device's inputs come or go while the driver lives. [test thread]
  void SetDeviceChannels(const std::string& name, unsigned channels)
  {
    std::lock_guard<std::mutex> lock(mDevicesMutex);
    for (iplug::AudioDeviceInfo& d : mSetup.devices)
      if (d.name == name) d.outputChannels = channels;
  }

  bool OpenStream(unsigned deviceId, int nChannels, unsigned& sampleRate, unsigned& bufferFrames,
                  iplug::AudioStreamCallback& callback, std::string& error) override
  {
    mLog.Add("audio:open " + mName + " " + std::to_string(deviceId) + " ch" + std::to_string(nChannels) +
             " " + std::to_string(sampleRate) + " " + std::to_string(bufferFrames));
    if (mSetup.openFails)
    {
      error = "device busy";
      return false;
    }
    if (mSetup.openedFrames != 0) bufferFrames = mSetup.openedFrames;
    if (serverRate.load() != 0) sampleRate = serverRate.load();
    mChannels = nChannels;
    mFrames = static_cast<int>(bufferFrames);
    mCallback = &callback;
    mBuffers.assign(static_cast<size_t>(nChannels), std::vector<double>(bufferFrames, 0.0));
    return true;
  }

  bool StartStream(std::string&) override
  {
    mLog.Add("audio:start");
    mWarning = mSetup.warning;
    mRunning = true;
    mStop = false; // a stream may be started again after an abort
    if (mSetup.threaded)
      mThread = std::thread(
          [this]
          {
            while (!mStop.load())
            {
              mRounds.fetch_add(1);
              if (!(mSetup.stalls && mStallNow.load())) Deliver();
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
          });
    return true;
  }
  bool IsStreamRunning() override { return mRunning; }
  bool StreamLost() override { return mLost.load(); }
  unsigned CurrentBufferFrames() const override { return serverFrames.load(); }
  unsigned CurrentSampleRate() const override { return serverRate.load(); }
  bool ServerSetsFormat() const override { return mSetup.serverSetsFormat; }
  bool DevicePresent() override { return devicePresent.load(); }
  bool ReconnectDevice(std::string&) override
  {
    mLog.Add("audio:reconnect");
    return true;
  }
  std::string TakeWarning() override { return std::exchange(mWarning, std::string()); }
  std::atomic<unsigned> serverFrames{0}; // the period a server says it runs now, 0 for none
  std::atomic<unsigned> serverRate{0};   // likewise its rate, which a stream then opens with
  std::atomic<bool> devicePresent{true};
  // The server goes away: no more buffers, and the stream counts as lost. [test thread]
  void Lose()
  {
    StopThread();
    mRunning = false;
    mLost = true;
  }
  void AbortStream() override
  {
    mLog.Add("audio:abort");
    StopThread();
    mRunning = false;
  }
  void CloseStream() override { mLog.Add("audio:close"); }

  // Runs one device buffer through the host's callback and keeps its samples. [test or device thread]
  void Deliver(int frames = -1)
  {
    if (frames < 0) frames = mFrames;
    std::lock_guard<std::mutex> lock(mBufferMutex);
    std::vector<double*> ptrs;
    for (auto& b : mBuffers)
    {
      b.assign(static_cast<size_t>(frames), -99.0);
      ptrs.push_back(b.data());
    }
    mCallback->ProcessDeviceBuffer(ptrs.data(), mChannels, frames);
    mHistory->Add(mBuffers);
  }
  // Returns once no buffer can be delivered any more: a round that read the flag before it was raised may
  // still be delivering, so wait until a whole round has begun after it.
  void Stall()
  {
    mStallNow = true;
    const unsigned long seen = mRounds.load();
    while (mThread.joinable() && !mStop.load() && mRounds.load() < seen + 2)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

private:
  void StopThread()
  {
    mStop = true;
    if (mThread.joinable()) mThread.join();
  }

  std::string mName;
  std::mutex mDevicesMutex;
  FakeDriverSetup mSetup; // its devices under mDevicesMutex
  std::string mWarning;
  CallLog& mLog;
  iplug::AudioStreamCallback* mCallback = nullptr;
  int mChannels = 0;
  int mFrames = 0;
  std::atomic<bool> mRunning{false};
  std::atomic<bool> mLost{false};
  std::atomic<bool> mStop{false};
  std::atomic<bool> mStallNow{false};
  std::atomic<unsigned long> mRounds{0};
  std::thread mThread;
  std::mutex mBufferMutex;
  std::vector<std::vector<double>> mBuffers;
  std::shared_ptr<BufferHistory> mHistory;
};

class FakeMidiInput final : public iplug::MidiInput
{
public:
  // `sources` may change while the port lives (a source appearing), under `sourcesMutex`.
  FakeMidiInput(const std::vector<std::string>& sources, std::mutex& sourcesMutex, std::string server,
                CallLog& log, bool connectsSource = false)
      : mSources(sources), mSourcesMutex(sourcesMutex), mServer(std::move(server)), mLog(log),
        mConnectsSource(connectsSource)
  {
  }
  std::string Server() const override { return mServer; }
  bool Lost() const override { return lost.load(); }
  std::atomic<bool> lost{false}; // its server went away
  bool ConnectSource(const std::string& source, std::string& error) override
  {
    if (!mConnectsSource) return iplug::MidiInput::ConnectSource(source, error);
    mLog.Add("midi-in:connect '" + source + "'");
    return true;
  }
  bool ChangeSource(const std::string& from, const std::string& to, std::string& error) override
  {
    if (!mConnectsSource) return iplug::MidiInput::ChangeSource(from, to, error);
    mLog.Add("midi-in:change '" + from + "' to '" + to + "'");
    return true;
  }
  ~FakeMidiInput() override { mLog.Add("midi-in:delete"); }
  std::vector<std::string> Sources() override
  {
    std::lock_guard<std::mutex> lock(mSourcesMutex);
    return mSources;
  }
  bool Open(const std::string& source, const std::string& portName, std::string&) override
  {
    mLog.Add("midi-in:open '" + source + "' as " + portName);
    return true;
  }
  // The fields are set before the call is logged, so that a test that has read the log entry sees them.
  void SetHandler(iplug::MidiInputHandler handler, void* userData) override
  {
    mHandler = handler;
    mUser = userData;
    mLog.Add("midi-in:handler");
  }
  void CancelHandler() override
  {
    mHandler = nullptr;
    mLog.Add("midi-in:cancel");
  }
  void Close() override { mLog.Add("midi-in:close"); }
  // Plays one message as the MIDI input thread would, or, with a frame, as an input inside the audio cycle
  // would (on the thread that drives the buffers). [test thread]
  void Send(std::vector<unsigned char> bytes, int frame = iplug::kUntimedMidi)
  {
    if (mHandler) mHandler(mUser, bytes.data(), bytes.size(), frame);
  }

private:
  const std::vector<std::string>& mSources;
  std::mutex& mSourcesMutex;
  std::string mServer;
  CallLog& mLog;
  bool mConnectsSource;
  iplug::MidiInputHandler mHandler = nullptr;
  void* mUser = nullptr;
};

class FakeMidiOutput final : public iplug::MidiOutput
{
public:
  FakeMidiOutput(std::vector<std::string> destinations, std::string server, CallLog& log)
      : mDestinations(std::move(destinations)), mServer(std::move(server)), mLog(log)
  {
  }
  std::string Server() const override { return mServer; }
  bool Lost() const override { return lost.load(); }
  std::atomic<bool> lost{false};
  ~FakeMidiOutput() override { mLog.Add("midi-out:delete"); }
  std::vector<std::string> Destinations() override { return mDestinations; }
  bool Open(const std::string& destination, const std::string& portName, std::string& error) override
  {
    mLog.Add("midi-out:open '" + destination + "' as " + portName);
    for (const auto& d : mDestinations)
      if (d == destination) return true;
    error = "no such destination";
    return false;
  }
  void Close() override { mLog.Add("midi-out:close"); }

private:
  std::vector<std::string> mDestinations;
  std::string mServer;
  CallLog& mLog;
};

// Holds the calls that pass it while it is held, as a call into a server that was stopped (SIGSTOP) holds,
// until the test lets them go.
class HangSwitch
{
public:
  void Hold()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mHeld = true;
  }
  void Release()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mHeld = false;
    mReleased.notify_all();
  }
  // [any-thread]
  void Pass()
  {
    std::unique_lock<std::mutex> lock(mMutex);
    ++mWaiting;
    mReleased.wait(lock, [this] { return !mHeld; });
    --mWaiting;
  }
  int Waiting()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mWaiting;
  }

private:
  std::mutex mMutex;
  std::condition_variable mReleased;
  bool mHeld = false;
  int mWaiting = 0;
};

class FakeDeviceLayer final : public iplug::DeviceLayer
{
public:
  explicit FakeDeviceLayer(CallLog& log) : mLog(log) {}

  std::map<std::string, FakeDriverSetup> drivers; // by settings name
  std::vector<std::string> midiSources;           // changed under sourcesMutex once a host runs
  std::mutex sourcesMutex;
  std::vector<std::string> midiDestinations;
  FakeAudioDriver* lastDriver = nullptr; // valid until the host deletes it
  std::shared_ptr<BufferHistory> lastHistory;
  FakeMidiInput* lastMidiIn = nullptr;
  FakeMidiOutput* lastMidiOut = nullptr;
  bool midiConnectsSource = false;  // the input connects a later source to the port as it is (JACK)
  std::string midiServer;           // the driver whose server carries the MIDI ports, empty for none
  std::atomic<bool> serverUp{true}; // what DriverAnswers says
  std::atomic<bool> midiUp{true};   // whether MIDI ports can be made
  // Calls that would make a client while a stream that lost its server is still held: libjack deletes every
  // client the process holds at that moment, so the holder's later close reads freed memory.
  std::atomic<int> madeBesideALostStream{0};
  HangSwitch openHangs; // OpenDriver passes it first

  std::vector<std::string> Drivers() override
  {
    std::vector<std::string> names;
    for (const auto& [name, setup] : drivers)
      names.push_back(name);
    return names;
  }
  std::unique_ptr<iplug::AudioDriver> OpenDriver(const std::string& name, const std::string&,
                                                 std::string& error) override
  {
    openHangs.Pass();
    auto it = drivers.find(name);
    if (it == drivers.end())
    {
      error = "not built in";
      return nullptr;
    }
    CheckNoLostStreamHeld();
    mLog.Add("audio:driver " + name);
    lastHistory = std::make_shared<BufferHistory>();
    auto driver = std::make_unique<FakeAudioDriver>(name, it->second, mLog, lastHistory);
    lastDriver = driver.get();
    std::lock_guard<std::mutex> lock(mLiveMutex);
    mLive.insert(driver.get());
    driver->onDelete = [this](FakeAudioDriver* gone)
    {
      std::lock_guard<std::mutex> lock(mLiveMutex);
      mLive.erase(gone);
    };
    return driver;
  }
  bool DriverAnswers(const std::string& name) override
  {
    CheckNoLostStreamHeld();
    mLog.Add("audio:probe " + name);
    return serverUp.load();
  }
  std::unique_ptr<iplug::MidiInput> CreateMidiInput(const std::string&, std::string& error) override
  {
    CheckNoLostStreamHeld();
    mLog.Add("midi-in:create");
    if (!midiUp.load())
    {
      error = "no MIDI server";
      return nullptr;
    }
    auto in =
        std::make_unique<FakeMidiInput>(midiSources, sourcesMutex, midiServer, mLog, midiConnectsSource);
    lastMidiIn = in.get();
    return in;
  }
  std::unique_ptr<iplug::MidiOutput> CreateMidiOutput(const std::string&, std::string& error) override
  {
    CheckNoLostStreamHeld();
    mLog.Add("midi-out:create");
    if (!midiUp.load())
    {
      error = "no MIDI server";
      return nullptr;
    }
    auto out = std::make_unique<FakeMidiOutput>(midiDestinations, midiServer, mLog);
    lastMidiOut = out.get();
    return out;
  }

private:
  void CheckNoLostStreamHeld()
  {
    std::lock_guard<std::mutex> lock(mLiveMutex);
    for (FakeAudioDriver* driver : mLive)
      if (driver->StreamLost()) madeBesideALostStream.fetch_add(1);
  }

  CallLog& mLog;
  std::mutex mLiveMutex;
  std::set<FakeAudioDriver*> mLive; // the drivers the host has not deleted yet
};

// Logs its start-up calls; on the audio side it records MIDI and slices and fills each channel with 1.0.
class FakePlugin final : public iplug::AppPlugin
{
public:
  FakePlugin(CallLog& log, CallLog& audioLog) : mLog(log), mAudioLog(audioLog) { mLog.Add("plugin:create"); }
  ~FakePlugin() override
  {
    mLog.Add("plugin:delete");
    if (onDelete) onDelete();
  }
  std::function<void()> onDelete;
  void SetHostName(const char* name) override { mLog.Add(std::string("plugin:host ") + name); }
  void AnnounceAllParams() override { mLog.Add("plugin:announce"); }
  void SetProcessingActive(bool active) override
  {
    mLog.Add(active ? "plugin:activate" : "plugin:deactivate");
  }
  void SetProcessingSetup(double sampleRate, int blockSize) override
  {
    mLog.Add("plugin:setup " + std::to_string(static_cast<int>(sampleRate)) + " " +
             std::to_string(blockSize) + (mInSlice.load() ? " while a slice renders" : ""));
  }
  int NumOutputChannels() const override { return 2; }
  void ProcessMidi(const iplug::AppMidiMessage& msg) override
  {
    char text[32];
    std::snprintf(text, sizeof(text), "midi %02X %d %d", msg.status, msg.data1, msg.data2);
    mAudioLog.Add(text);
  }
  void ProcessSysEx(const iplug::SysExData& data) override
  {
    mAudioLog.Add("sysex " + std::to_string(data.mSize) + " " + std::to_string(data.mData[data.mSize - 2]));
  }
  void ProcessSlice(double** outputs, int nFrames, const iplug::MidiMessage* midi, int nMidi) override
  {
    mInSlice = true;
    for (int i = 0; i < nMidi; ++i)
    {
      char text[40];
      std::snprintf(text, sizeof(text), "midi %02X %d %d at %d", midi[i].mStatus, midi[i].mData1,
                    midi[i].mData2, midi[i].mOffset);
      mAudioLog.Add(text);
    }
    mAudioLog.Add("slice " + std::to_string(nFrames));
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < nFrames; ++i)
        outputs[ch][i] = 1.0;
    // A moment inside the slice, so that a setup made while one renders is seen.
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    mInSlice = false;
  }

private:
  CallLog& mLog;
  CallLog& mAudioLog;
  std::atomic<bool> mInSlice{false};
};

} // namespace vqtest
