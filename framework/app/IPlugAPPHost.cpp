#include "IPlugAPPHost.h"

#include <algorithm>
#include <iostream>
#include <thread>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace iplug
{

namespace
{

constexpr const char* kErrorTitle = "Error";
constexpr const char* kSoundcardText = "Please check your soundcard settings in Preferences";

// Drivers tried, in order, when the settings name none.
constexpr const char* kAutoDrivers[] = {"jack", "pulse", "alsa"};

// Flush-to-zero and denormals-are-zero for the duration of one device buffer, restoring the caller's state.
class DenormalGuard
{
public:
#if defined(__SSE__)
  DenormalGuard() : mSaved(_mm_getcsr())
  {
    _mm_setcsr(mSaved | 0x8040u);
  }
  ~DenormalGuard()
  {
    _mm_setcsr(mSaved);
  }

private:
  unsigned mSaved;
#endif
};

const AudioDeviceInfo* FindDefault(const std::vector<AudioDeviceInfo>& devices)
{
  for (const AudioDeviceInfo& d : devices)
    if (d.isDefaultOutput) return &d;
  return devices.empty() ? nullptr : &devices.front();
}

// The settings' rate when the device offers it (or lists nothing), else the device's own preference.
unsigned ChooseSampleRate(const AudioDeviceInfo& device, int wanted)
{
  const auto& rates = device.sampleRates;
  if (rates.empty() || std::find(rates.begin(), rates.end(), static_cast<unsigned>(wanted)) != rates.end())
    return static_cast<unsigned>(wanted);
  if (device.preferredSampleRate != 0) return device.preferredSampleRate;
  return rates.back();
}

} // namespace

IPlugAPPHost::IPlugAPPHost(DeviceLayer& devices, AppHostOptions options, const AppPluginFactory& factory)
    : mDevices(devices), mOptions(std::move(options))
{
  if (!mOptions.showMessage)
    mOptions.showMessage = [](const std::string& title, const std::string& text)
    { std::cerr << title << ": " << text << std::endl; };
  try
  {
    mPlugin = factory(*this);
  }
  catch (const std::exception& e)
  {
    std::cerr << mOptions.productName << ": the plug-in could not be created: " << e.what() << std::endl;
  }
  if (mPlugin) mPluginChannels = std::clamp(mPlugin->NumOutputChannels(), 0, kAppMaxChannels);
}

IPlugAPPHost::~IPlugAPPHost()
{
  Shutdown();
}

bool IPlugAPPHost::Init()
{
  if (!mPlugin) return false;
  mPlugin->SetHostName("standalone");
  LoadSettings();
  ChooseDriver();
  OpenMidi();
  mPlugin->AnnounceAllParams();
  mPlugin->SetProcessingActive(true);
  OpenAudio();
  if (mRewriteSettings && mOptions.settingsPath)
  {
    mSettingsFile.Store(mSettings);
    std::string error;
    if (!mSettingsFile.Save(*mOptions.settingsPath, error))
      std::cerr << mOptions.productName << ": cannot save the settings: " << error << std::endl;
  }
  // Started even without a stream, so that one opened later (a restart from the preferences) is watched too.
  mWatcher = std::thread(&IPlugAPPHost::WatchDevices, this);
  return true;
}

void IPlugAPPHost::LoadSettings()
{
  if (!mOptions.settingsPath) return;
  const std::string path = mOptions.settingsPath->string();
  switch (mSettingsFile.Load(*mOptions.settingsPath))
  {
  case SettingsFile::LoadResult::kLoaded:
    break;
  case SettingsFile::LoadResult::kMissing:
    // Written once with every key, so that the user finds what can be set.
    mRewriteSettings = true;
    break;
  case SettingsFile::LoadResult::kUnreadable:
    // Never overwrite a file we could not read: it may hold what the user wants back.
    std::cerr << mOptions.productName << ": cannot read " << path << "; using the default settings"
              << std::endl;
    mOptions.settingsPath.reset();
    break;
  }
  std::vector<std::string> warnings;
  mSettings = mSettingsFile.Values(&warnings);
  for (const std::string& warning : warnings)
    std::cerr << mOptions.productName << ": " << path << ": " << warning << std::endl;
}

void IPlugAPPHost::ChooseDriver()
{
  std::string error;
  if (!mSettings.driver.empty())
  {
    mAudio = mDevices.OpenDriver(mSettings.driver, mOptions.productName, error);
    if (mAudio)
    {
      mDriverName = mSettings.driver;
      return;
    }
    std::cerr << mOptions.productName << ": [audio] driver=" << mSettings.driver << ": " << error
              << "; choosing one automatically" << std::endl;
  }
  // JACK when a server answers, else PulseAudio, else ALSA: a driver answers when it lists output devices.
  for (const char* name : kAutoDrivers)
  {
    auto driver = mDevices.OpenDriver(name, mOptions.productName, error);
    if (!driver) continue;
    const bool answers = !driver->OutputDevices().empty();
    if (answers || std::string(name) == kAutoDrivers[std::size(kAutoDrivers) - 1])
    {
      mAudio = std::move(driver);
      mDriverName = name;
      return;
    }
  }
}

void IPlugAPPHost::OpenMidi()
{
  OpenMidiInput();
  OpenMidiOutput();
}

void IPlugAPPHost::OpenMidiInput()
{
  std::string error;
  mMidiIn = mDevices.CreateMidiInput(mOptions.productName + " MIDI", error);
  if (!mMidiIn)
  {
    std::cerr << mOptions.productName << ": no MIDI input: " << error << std::endl;
    return;
  }
  mMidiSourceMissing = !mSettings.midiIn.empty() && !FindPortByName(mMidiIn->Sources(), mSettings.midiIn);
  if (mMidiSourceMissing)
    std::cerr << mOptions.productName << ": MIDI source \"" << mSettings.midiIn
              << "\" not found; its port waits for a connection, or for the source to appear" << std::endl;
  if (mMidiIn->Open(mSettings.midiIn, mOptions.productName, error))
    mMidiIn->SetHandler(&IPlugAPPHost::MidiInputCallback, this);
  else
  {
    std::cerr << mOptions.productName << ": cannot open the MIDI input: " << error << std::endl;
    mMidiIn.reset();
  }
}

void IPlugAPPHost::OpenMidiOutput()
{
  if (mSettings.midiOut.empty()) return;
  std::string error;
  mMidiOut = mDevices.CreateMidiOutput(mOptions.productName + " MIDI Out", error);
  if (mMidiOut && !mMidiOut->Open(mSettings.midiOut, mOptions.productName, error)) mMidiOut.reset();
  if (!mMidiOut)
    std::cerr << mOptions.productName << ": cannot open the MIDI output \"" << mSettings.midiOut
              << "\": " << error << std::endl;
}

void IPlugAPPHost::OpenAudio(bool reconnecting)
{
  if (!mAudio)
  {
    if (!reconnecting) mOptions.showMessage(kErrorTitle, kSoundcardText);
    return;
  }
  const auto devices = mAudio->OutputDevices();
  const AudioDeviceInfo* device = nullptr;
  if (!mSettings.device.empty())
  {
    for (const AudioDeviceInfo& d : devices)
      if (d.name == mSettings.device) device = &d;
  }
  if (device == nullptr)
  {
    device = FindDefault(devices);
    if (device == nullptr)
    {
      if (!reconnecting) mOptions.showMessage(kErrorTitle, kSoundcardText);
      return;
    }
    if (!mSettings.device.empty() && !reconnecting)
    {
      std::cerr << mOptions.productName << ": [audio] device=" << mSettings.device
                << ": no such output device on " << mDriverName << "; using \"" << device->name
                << "\" and writing it to the settings" << std::endl;
      mSettings.device = device->name;
      mRewriteSettings = true;
    }
  }
  mDeviceName = device->name;

  const int channels = std::max(1, std::min(mPluginChannels, static_cast<int>(device->outputChannels)));
  unsigned rate = ChooseSampleRate(*device, mSettings.sampleRate);
  unsigned frames = static_cast<unsigned>(mSettings.bufferSize);
  std::string error;
  if (!mAudio->OpenStream(device->id, channels, rate, frames, *this, error))
  {
    // The program runs on without audio, as without a device; the reason goes to standard error only.
    if (!reconnecting)
      std::cerr << mOptions.productName << ": cannot open the audio stream: " << error << std::endl;
    return;
  }
  mStreamOpen = true;
  mSampleRate = rate;
  mBufferFrames = static_cast<int>(frames);
  mPlugin->SetProcessingSetup(mSampleRate, kAppSliceFrames);
  if (!mAudio->StartStream(error))
  {
    if (!reconnecting)
      std::cerr << mOptions.productName << ": cannot start the audio stream: " << error << std::endl;
    return;
  }
  mStreamRunning = true;
}

void IPlugAPPHost::CloseAudio()
{
  if (mAudio)
  {
    mAudio->AbortStream();
    mAudio->CloseStream();
  }
  mStreamRunning = false;
  mStreamOpen = false;
}

void IPlugAPPHost::WatchDevices()
{
  std::unique_lock<std::mutex> lock(mWatchMutex);
  for (;;)
  {
    mWatchWake.wait_for(lock, mOptions.watchInterval, [this] { return mWatchStop; });
    if (mWatchStop) return;
    lock.unlock();
    CheckLostStream();
    lock.lock();
  }
}

void IPlugAPPHost::CheckLostStream()
{
  std::unique_lock<std::mutex> devices(mDeviceMutex);
  if (!mStreamLost)
  {
    ConnectMidiSourceOnceItAppears();
    if (!mAudio || !mStreamOpen || !mAudio->StreamLost()) return;
    mStreamLost = true;
    std::cerr << mOptions.productName << ": the audio server (" << mDriverName
              << ") went away; running on without audio until it returns" << std::endl;
    ReleaseServer();
  }
  const std::string driver = mDriverName;
  devices.unlock();
  if (!mDevices.DriverAnswers(driver)) return;
  devices.lock();
  // The UI thread may have restarted the devices meanwhile.
  if (!mStreamLost || driver != mDriverName) return;
  if (Reconnect())
  {
    mStreamLost = false;
    std::cerr << mOptions.productName << ": the audio server (" << mDriverName
              << ") is back; playing through \"" << mDeviceName << "\" at " << SampleRate() << " Hz, "
              << BufferFrames() << " frames" << std::endl;
  }
}

void IPlugAPPHost::ConnectMidiSourceOnceItAppears()
{
  // A source that comes up after us (a restarted server's MIDI bridge, a keyboard plugged in later) is
  // connected as it would have been at start; reopening our port is the only way RtMidi connects one.
  if (!mMidiIn || !mMidiSourceMissing || !FindPortByName(mMidiIn->Sources(), mSettings.midiIn)) return;
  mMidiIn->CancelHandler();
  mMidiIn->Close();
  mMidiIn.reset();
  OpenMidiInput();
  if (mMidiIn && !mMidiSourceMissing)
    std::cerr << mOptions.productName << ": MIDI source \"" << mSettings.midiIn << "\" appeared; connected"
              << std::endl;
}

void IPlugAPPHost::ReleaseServer()
{
  CloseAudio();
  mAudio.reset();
  // Every client of the lost server goes, the MIDI ports on it too: libjack only talks to a new server once
  // the process holds no client of the old one. Ports elsewhere (the ALSA sequencer) keep their connections.
  if (mMidiIn && mMidiIn->Server() == mDriverName)
  {
    mMidiIn->CancelHandler();
    mMidiIn->Close();
    mMidiIn.reset();
    mReopenMidiIn = true;
  }
  if (mMidiOut && mMidiOut->Server() == mDriverName)
  {
    mMidiOut->Close();
    mMidiOut.reset();
    mReopenMidiOut = true;
  }
}

bool IPlugAPPHost::Reconnect()
{
  std::string error;
  mAudio = mDevices.OpenDriver(mDriverName, mOptions.productName, error);
  OpenAudio(true);
  if (!mStreamRunning)
  {
    // Not yet: the server may still be starting. The next round tries again, quietly, from a clean slate.
    CloseAudio();
    mAudio.reset();
    return false;
  }
  // The ports follow the stream, so that a server that answers but cannot play yet does not have them made
  // and unmade at every round.
  if (mReopenMidiIn) OpenMidiInput();
  if (mReopenMidiOut) OpenMidiOutput();
  mReopenMidiIn = mReopenMidiOut = false;
  return true;
}

void IPlugAPPHost::StopWatcher()
{
  {
    std::lock_guard<std::mutex> lock(mWatchMutex);
    mWatchStop = true;
  }
  mWatchWake.notify_all();
  if (mWatcher.joinable()) mWatcher.join();
}

void IPlugAPPHost::Shutdown()
{
  if (mShutDown) return;
  StopWatcher();
  mShutDown = true;
  mExiting.store(true, std::memory_order_release);
  // A lost stream delivers no last buffer: waiting for it would only delay the exit.
  if (mAudio && mStreamRunning && !mStreamLost && mAudio->IsStreamRunning()) WaitForLastBuffer();
  CloseAudio();
  if (mMidiIn)
  {
    mMidiIn->CancelHandler();
    mMidiIn->Close();
  }
  if (mMidiOut) mMidiOut->Close();
  mMidiIn.reset();
  mMidiOut.reset();
  mAudio.reset();
  mPlugin.reset();
}

void IPlugAPPHost::WaitForLastBuffer()
{
  mEnding.store(true, std::memory_order_release);
  // Bounded: a stalled device (a JACK server gone, a suspended sink) must not hang the exit; the stream
  // is aborted after the wait either way.
  const auto deadline = std::chrono::steady_clock::now() + mOptions.endingWait;
  while (!mLastBufferDelivered.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void IPlugAPPHost::QueueMidi(const unsigned char* bytes, size_t size)
{
  if (mExiting.load(std::memory_order_acquire) || size == 0 || bytes[0] < 0x80) return;
  if (bytes[0] == 0xF0)
  {
    // A system-exclusive message longer than a record holds is dropped whole, never cut.
    if (size > static_cast<size_t>(kMaxSysExBytes)) return;
    SysExData data;
    data.mSize = static_cast<int32_t>(size);
    std::copy(bytes, bytes + size, data.mData);
    mSysExFromInput.Push(data);
    return;
  }
  if (size > 3) return;
  AppMidiMessage msg;
  msg.status = bytes[0];
  msg.data1 = size > 1 ? bytes[1] : 0;
  msg.data2 = size > 2 ? bytes[2] : 0;
  mMidiFromInput.Push(msg);
}

void IPlugAPPHost::MidiInputCallback(void* user, const unsigned char* bytes, size_t size)
{
  static_cast<IPlugAPPHost*>(user)->QueueMidi(bytes, size);
}

void IPlugAPPHost::ProcessDeviceBuffer(double** outputs, int nChannels, int nFrames)
{
  const int frames = std::max(nFrames, 0);
  if (mLastBufferDelivered.load(std::memory_order_acquire))
  {
    for (int ch = 0; ch < nChannels; ++ch)
      std::fill(outputs[ch], outputs[ch] + frames, 0.0);
    return;
  }
  {
    DenormalGuard guard;
    ProcessInSlices(*this, mPluginChannels, outputs, nChannels, frames, mScratch);
  }
  if (mEnding.load(std::memory_order_acquire))
  {
    // One last buffer, faded to silence so the stream stops without a click.
    for (int ch = 0; ch < nChannels; ++ch)
      for (int i = 0; i < frames; ++i)
        outputs[ch][i] *= 1.0 - static_cast<double>(i + 1) / frames;
    mLastBufferDelivered.store(true, std::memory_order_release);
  }
}

void IPlugAPPHost::BeforeSlice()
{
  AppMidiMessage msg;
  while (mMidiFromInput.Pop(msg))
    mPlugin->ProcessMidi(msg);
  SysExData data;
  while (mSysExFromInput.Pop(data))
    mPlugin->ProcessSysEx(data);
}

void IPlugAPPHost::RenderSlice(double** outputs, int, int nFrames)
{
  mPlugin->ProcessSlice(outputs, nFrames);
}

} // namespace iplug
