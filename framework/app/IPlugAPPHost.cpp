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
  if (OpenAudio() == AudioResult::kNoDevice) mOptions.showMessage(kErrorTitle, kSoundcardText);
  if (mRewriteSettings)
  {
    std::string error;
    if (!SaveSettings(error)) std::cerr << mOptions.productName << ": " << error << std::endl;
  }
  return true;
}

bool IPlugAPPHost::SaveSettings(std::string& error)
{
  if (!mOptions.settingsPath)
  {
    error = "the settings are not saved: there is no settings file to write";
    return false;
  }
  mSettingsFile.Store(mSettings);
  if (!mSettingsFile.Save(*mOptions.settingsPath, error))
  {
    error = "cannot save the settings: " + error;
    return false;
  }
  mRewriteSettings = false;
  return true;
}

std::vector<std::string> IPlugAPPHost::AudioDrivers()
{
  return mDevices.Drivers();
}

std::vector<AudioDeviceInfo> IPlugAPPHost::OutputDevicesOf(const std::string& driver)
{
  if (mAudio && driver == mDriverName) return mAudio->OutputDevices();
  std::string error;
  auto other = mDevices.OpenDriver(driver, mOptions.productName, error);
  return other ? other->OutputDevices() : std::vector<AudioDeviceInfo>{};
}

std::vector<std::string> IPlugAPPHost::MidiSources()
{
  if (mMidiIn) return mMidiIn->Sources();
  std::string error;
  auto in = mDevices.CreateMidiInput(mOptions.productName + " list", error);
  return in ? in->Sources() : std::vector<std::string>{};
}

std::vector<std::string> IPlugAPPHost::MidiDestinations()
{
  if (mMidiOut) return mMidiOut->Destinations();
  // Kept for the next listing: making a port is slow on JACK, and the window lists after every choice.
  std::string error;
  if (!mMidiOutLister) mMidiOutLister = mDevices.CreateMidiOutput(mOptions.productName + " list", error);
  return mMidiOutLister ? mMidiOutLister->Destinations() : std::vector<std::string>{};
}

bool IPlugAPPHost::ApplySettings(const AppSettings& settings, std::string& error)
{
  if (!mPlugin || mShutDown)
  {
    error = "the program is shutting down";
    return false;
  }
  StopAudio();
  // Work queued for the audio side runs here, in order, before anything of the old stream is let go.
  mPlugin->SetProcessingActive(false);
  const bool driverChanged = !mAudio || settings.driver != mSettings.driver;
  const bool midiChanged = settings.midiIn != mSettings.midiIn || settings.midiOut != mSettings.midiOut;
  mSettings = settings;
  if (midiChanged)
  {
    CloseMidi();
    OpenMidi();
  }
  if (driverChanged)
  {
    mAudio.reset();
    mDriverName.clear();
    ChooseDriver();
  }
  mPlugin->SetProcessingActive(true);
  const bool running = OpenAudio() == AudioResult::kRunning;
  std::string saveError;
  const bool saved = SaveSettings(saveError);
  if (!running)
    error = mAudioError;
  else if (!saved)
    error = saveError;
  if (!saved) std::cerr << mOptions.productName << ": " << saveError << std::endl;
  if (running)
    std::cerr << mOptions.productName << ": now playing through " << mDriverName << " \"" << mDeviceName
              << "\" at " << mSampleRate << " Hz, " << mBufferFrames << " frames" << std::endl;
  else
    std::cerr << mOptions.productName << ": now running without audio: " << mAudioError << std::endl;
  return running && saved;
}

void IPlugAPPHost::LoadSettings()
{
  if (!mOptions.settingsPath) return;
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
    std::cerr << mOptions.productName << ": cannot read " << mOptions.settingsPath->string()
              << "; using the default settings" << std::endl;
    mOptions.settingsPath.reset();
    break;
  }
  mSettings = mSettingsFile.Values();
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
    std::cerr << mOptions.productName << ": audio driver \"" << mSettings.driver << "\": " << error
              << "; choosing one" << std::endl;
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
  std::string error;
  mMidiIn = mDevices.CreateMidiInput(mOptions.productName + " MIDI", error);
  if (mMidiIn)
  {
    const auto sources = mMidiIn->Sources();
    if (!mSettings.midiIn.empty() &&
        std::find(sources.begin(), sources.end(), mSettings.midiIn) == sources.end())
      std::cerr << mOptions.productName << ": MIDI source \"" << mSettings.midiIn
                << "\" not found; its port waits for a connection" << std::endl;
    if (mMidiIn->Open(mSettings.midiIn, mOptions.productName, error))
      mMidiIn->SetHandler(&IPlugAPPHost::MidiInputCallback, this);
    else
    {
      std::cerr << mOptions.productName << ": cannot open the MIDI input: " << error << std::endl;
      mMidiIn.reset();
    }
  }
  else
    std::cerr << mOptions.productName << ": no MIDI input: " << error << std::endl;

  if (mSettings.midiOut.empty()) return;
  mMidiOut = mDevices.CreateMidiOutput(mOptions.productName + " MIDI Out", error);
  if (mMidiOut && !mMidiOut->Open(mSettings.midiOut, mOptions.productName, error)) mMidiOut.reset();
  if (!mMidiOut)
    std::cerr << mOptions.productName << ": cannot open the MIDI output \"" << mSettings.midiOut
              << "\": " << error << std::endl;
}

void IPlugAPPHost::CloseMidi()
{
  if (mMidiIn)
  {
    mMidiIn->CancelHandler();
    mMidiIn->Close();
  }
  if (mMidiOut) mMidiOut->Close();
  mMidiIn.reset();
  mMidiOut.reset();
}

IPlugAPPHost::AudioResult IPlugAPPHost::OpenAudio()
{
  mDeviceName.clear();
  mListedDevices.clear();
  mAudioError = "no audio driver could be opened";
  if (!mAudio) return AudioResult::kNoDevice;
  mListedDevices = mAudio->OutputDevices();
  const auto& devices = mListedDevices;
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
      mAudioError = "the driver \"" + mDriverName + "\" has no output device";
      return AudioResult::kNoDevice;
    }
    if (!mSettings.device.empty())
    {
      std::cerr << mOptions.productName << ": audio device \"" << mSettings.device << "\" not found; using \""
                << device->name << "\"" << std::endl;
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
    mAudioError = "cannot open the audio stream: " + error;
    std::cerr << mOptions.productName << ": " << mAudioError << std::endl;
    return AudioResult::kFailed;
  }
  mStreamOpen = true;
  mSampleRate = rate;
  mBufferFrames = static_cast<int>(frames);
  mPlugin->SetProcessingSetup(mSampleRate, kAppSliceFrames);
  if (!mAudio->StartStream(error))
  {
    mAudioError = "cannot start the audio stream: " + error;
    std::cerr << mOptions.productName << ": " << mAudioError << std::endl;
    return AudioResult::kFailed;
  }
  mStreamRunning = true;
  mAudioError.clear();
  return AudioResult::kRunning;
}

void IPlugAPPHost::StopAudio()
{
  if (mAudio && mStreamRunning && mAudio->IsStreamRunning()) WaitForLastBuffer();
  if (mAudio)
  {
    mAudio->AbortStream();
    mAudio->CloseStream();
  }
  mStreamRunning = false;
  mStreamOpen = false;
  // The callback has stopped: a new stream starts with the flags down.
  mEnding.store(false, std::memory_order_release);
  mLastBufferDelivered.store(false, std::memory_order_release);
}

void IPlugAPPHost::Shutdown()
{
  if (mShutDown) return;
  mShutDown = true;
  mExiting.store(true, std::memory_order_release);
  StopAudio();
  CloseMidi();
  mMidiOutLister.reset();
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
