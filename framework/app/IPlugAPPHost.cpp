#include "IPlugAPPHost.h"
#include "LibraryMessages.h"

#include <algorithm>
#include <iostream>
#include <thread>

namespace iplug
{

namespace
{

constexpr const char* kErrorTitle = "Error";
constexpr const char* kSoundcardText = "Please check your soundcard settings in Preferences";

// Drivers tried, in order, when the settings name none.
constexpr const char* kAutoDrivers[] = {"jack", "pulse", "alsa"};

const AudioDeviceInfo* FindDefault(const std::vector<AudioDeviceInfo>& devices)
{
  for (const AudioDeviceInfo& d : devices)
    if (d.isDefaultOutput) return &d;
  return devices.empty() ? nullptr : &devices.front();
}

// Asked of a device that neither prefers nor lists a rate, where the settings name none.
constexpr unsigned kFallbackSampleRate = 48000;

// The settings' rate when they name one the device offers (or the device lists nothing), else the device's
// own: where it runs at another rate than the stream, something resamples between them, and a signal near
// full scale comes out of that above it.
unsigned ChooseSampleRate(const AudioDeviceInfo& device, int wanted)
{
  const auto& rates = device.sampleRates;
  if (wanted != AppSettings::kDeviceSampleRate &&
      (rates.empty() || std::find(rates.begin(), rates.end(), static_cast<unsigned>(wanted)) != rates.end()))
    return static_cast<unsigned>(wanted);
  if (device.preferredSampleRate != 0) return device.preferredSampleRate;
  if (rates.empty()) return kFallbackSampleRate;
  if (std::find(rates.begin(), rates.end(), kFallbackSampleRate) != rates.end()) return kFallbackSampleRate;
  return rates.back();
}

} // namespace

IPlugAPPHost::IPlugAPPHost(DeviceLayer& devices, AppHostOptions options, const AppPluginFactory& factory)
    : mDevices(devices), mOptions(std::move(options))
{
  if (!mOptions.showMessage)
    mOptions.showMessage = [](const std::string& title, const std::string& text)
    { AppMessages() << title << ": " << text << std::endl; };
  try
  {
    mPlugin = factory(*this);
  }
  catch (const std::exception& e)
  {
    AppMessages() << mOptions.productName << ": the plug-in could not be created: " << e.what() << std::endl;
  }
  if (mPlugin) mPluginChannels = std::clamp(mPlugin->NumOutputChannels(), 0, kAppMaxChannels);
}

IPlugAPPHost::~IPlugAPPHost()
{
  Shutdown();
  // A restart the preferences started and left is over once it saw the shut-down (or, from a server that
  // stopped, never: the program's bounded ending then leaves this thread waiting here, the host never freed
  // under it).
  if (mApplier.joinable()) mApplier.join();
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
  const AudioResult audio = OpenAudio();
  if (audio == AudioResult::kNoDevice) mOptions.showMessage(kErrorTitle, kSoundcardText);
  // A server that is not up yet (JACK started after the program) is joined once it answers.
  if (audio != AudioResult::kRunning) StartWaiting(Waiting::kForStart);
  if (mRewriteSettings && mOptions.settingsPath)
  {
    std::string error;
    if (!SaveSettings(error)) AppMessages() << mOptions.productName << ": " << error << std::endl;
  }
  Show();
  // Started even without a stream, so that one opened later (a restart from the preferences) is watched too.
  mWatcher = std::thread(&IPlugAPPHost::WatchDevices, this);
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
    mSaveError = error;
    return false;
  }
  mRewriteSettings = false;
  mSaveError.clear();
  return true;
}

template <typename T> T IPlugAPPHost::ShownValue(T Shown::*field) const
{
  std::lock_guard<std::mutex> lock(mShownMutex);
  return mShown.*field;
}

void IPlugAPPHost::Show()
{
  std::lock_guard<std::mutex> lock(mShownMutex);
  mShown.settings = mSettings;
  mShown.driverName = mDriverName;
  mShown.deviceName = mDeviceName;
  mShown.listedDevices = mListedDevices;
  mShown.audioError = mAudioError;
  mShown.audioWarning = mAudioWarning;
  mShown.midiInError = mMidiInError;
  mShown.saveError = mSaveError;
  mShownChanges.store(mDeviceChanges.load(std::memory_order_acquire), std::memory_order_release);
}

IPlugAPPHost::DeviceLock::DeviceLock(IPlugAPPHost& host, std::chrono::milliseconds limit)
    : mHost(host), mLock(host.mDeviceMutex, std::try_to_lock)
{
  // Polled rather than a timed mutex: this toolchain's thread sanitizer does not see a timed mutex's lock and
  // reports every later unlock as wrong.
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (!mLock.owns_lock() && std::chrono::steady_clock::now() < giveUp)
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    mLock.try_lock();
  }
}

void IPlugAPPHost::DeviceLock::Unlock()
{
  if (!mLock.owns_lock()) return;
  mHost.Show();
  mLock.unlock();
}

AppSettings IPlugAPPHost::Settings() const
{
  return ShownValue(&Shown::settings);
}

std::string IPlugAPPHost::DriverName() const
{
  return ShownValue(&Shown::driverName);
}

std::string IPlugAPPHost::DeviceName() const
{
  return ShownValue(&Shown::deviceName);
}

std::vector<AudioDeviceInfo> IPlugAPPHost::ListedOutputDevices() const
{
  return ShownValue(&Shown::listedDevices);
}

std::string IPlugAPPHost::AudioError() const
{
  return ShownValue(&Shown::audioError);
}

std::string IPlugAPPHost::AudioWarning() const
{
  return ShownValue(&Shown::audioWarning);
}

std::string IPlugAPPHost::MidiInputError() const
{
  return ShownValue(&Shown::midiInError);
}

std::string IPlugAPPHost::SaveError() const
{
  return ShownValue(&Shown::saveError);
}

std::vector<std::string> IPlugAPPHost::AudioDrivers()
{
  return mDevices.Drivers();
}

std::vector<AudioDeviceInfo> IPlugAPPHost::OutputDevicesOf(const std::string& driver)
{
  DeviceLock lock(*this, kListingPatience);
  if (!lock.Owns()) return driver == DriverName() ? ListedOutputDevices() : std::vector<AudioDeviceInfo>{};
  // Every listing below may make a client of a server: whatever lost its server is let go first.
  NoticeLostDevices();
  if (mAudio && driver == mDriverName) return mAudio->OutputDevices();
  std::string error;
  auto other = mDevices.OpenDriver(driver, mOptions.productName, error);
  return other ? other->OutputDevices() : std::vector<AudioDeviceInfo>{};
}

std::vector<std::string> IPlugAPPHost::MidiSources()
{
  DeviceLock lock(*this, kListingPatience);
  if (!lock.Owns()) return ShownValue(&Shown::midiSources);
  NoticeLostDevices();
  std::vector<std::string> sources;
  if (mMidiIn)
    sources = mMidiIn->Sources();
  else
  {
    std::string error;
    if (auto in = mDevices.CreateMidiInput(mOptions.productName + " list", error)) sources = in->Sources();
  }
  std::lock_guard<std::mutex> shown(mShownMutex);
  mShown.midiSources = sources;
  return sources;
}

std::vector<std::string> IPlugAPPHost::MidiDestinations()
{
  DeviceLock lock(*this, kListingPatience);
  if (!lock.Owns()) return ShownValue(&Shown::midiDestinations);
  NoticeLostDevices();
  std::vector<std::string> destinations;
  if (mMidiOut)
    destinations = mMidiOut->Destinations();
  else
  {
    // Kept for the next listing while the window is open: making a port is slow on JACK, and the window
    // lists after every choice.
    std::string error;
    if (!mMidiOutLister) mMidiOutLister = mDevices.CreateMidiOutput(mOptions.productName + " list", error);
    if (mMidiOutLister) destinations = mMidiOutLister->Destinations();
  }
  std::lock_guard<std::mutex> shown(mShownMutex);
  mShown.midiDestinations = destinations;
  return destinations;
}

void IPlugAPPHost::EndListing()
{
  mListingEnded.store(true, std::memory_order_release);
  // A look holds the devices only briefly; a restart under way may hold them for as long as a stopped server
  // holds it, and is not waited for at all.
  const bool restarting = mApplying && !mApplying->done.load(std::memory_order_acquire);
  DeviceLock lock(*this, restarting ? std::chrono::milliseconds(0) : kListingPatience);
  if (lock.Owns()) DropEndedLister();
}

void IPlugAPPHost::DropEndedLister()
{
  if (mListingEnded.exchange(false, std::memory_order_acq_rel)) mMidiOutLister.reset();
}

std::shared_ptr<const IPlugAPPHost::AppliedSettings> IPlugAPPHost::StartApplying(const AppSettings& settings)
{
  if (mApplier.joinable())
  {
    if (!mApplying->done.load(std::memory_order_acquire)) return nullptr;
    mApplier.join();
  }
  auto outcome = std::make_shared<AppliedSettings>();
  mApplier = std::thread(
      [this, settings, outcome]
      {
        std::string error;
        outcome->applied = ApplySettings(settings, error);
        outcome->error = std::move(error);
        outcome->done.store(true, std::memory_order_release);
      });
  mApplying = outcome;
  return outcome;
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
    AppMessages() << mOptions.productName << ": cannot read " << path << "; using the default settings"
                  << std::endl;
    mOptions.settingsPath.reset();
    break;
  }
  std::vector<std::string> warnings;
  mSettings = mSettingsFile.Values(&warnings);
  for (const std::string& warning : warnings)
    AppMessages() << mOptions.productName << ": " << path << ": " << warning << std::endl;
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
    AppMessages() << mOptions.productName << ": [audio] driver=" << mSettings.driver << ": " << error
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

std::vector<std::string> IPlugAPPHost::DriversToWaitFor() const
{
  // A lost server, or the one the settings name, is waited for alone; the automatic choice tries them all.
  if (mWaiting == Waiting::kForReturn || (!mSettings.driver.empty() && mSettings.driver == mDriverName))
    return {mDriverName};
  return {std::begin(kAutoDrivers), std::end(kAutoDrivers)};
}

void IPlugAPPHost::OpenMidi()
{
  OpenMidiInput();
  OpenMidiOutput();
}

void IPlugAPPHost::OpenMidiInput(bool retrying)
{
  std::string error;
  mMidiIn = mDevices.CreateMidiInput(mOptions.productName + " MIDI", error);
  if (mMidiIn)
  {
    mMidiIn->SetChangeNotice([this] { WakeWatcher(); });
    const std::vector<std::string> sources = mMidiIn->Sources();
    mMidiSourceMissing = !mSettings.midiIn.empty() && !FindPortByName(sources, mSettings.midiIn);
    {
      // Shown while a listing cannot wait for the devices, until the window lists them itself.
      std::lock_guard<std::mutex> shown(mShownMutex);
      mShown.midiSources = sources;
    }
    if (mMidiIn->Open(mSettings.midiIn, mOptions.productName, error))
      mMidiIn->SetHandler(&IPlugAPPHost::MidiInputCallback, this);
    else
    {
      error = "cannot open it: " + error;
      mMidiIn.reset();
    }
  }
  // The watcher tries again until the port is there; a failure is said once, and so is its mending.
  if (!mMidiIn)
  {
    if (!retrying) AppMessages() << mOptions.productName << ": no MIDI input: " << error << std::endl;
    if (mMidiInError != error) CountDeviceChange();
    mMidiInError = error;
    mMidiInFailed = true;
    return;
  }
  mMidiInError.clear();
  CountDeviceChange();
  if (mMidiInFailed) AppMessages() << mOptions.productName << ": the MIDI input port is open" << std::endl;
  mMidiInFailed = false;
  if (mMidiSourceMissing && !retrying)
    AppMessages() << mOptions.productName << ": MIDI source \"" << mSettings.midiIn
                  << "\" not found; its port waits for a connection, or for the source to appear"
                  << std::endl;
}

void IPlugAPPHost::OpenMidiOutput(bool retrying)
{
  if (mSettings.midiOut.empty()) return;
  std::string error;
  mMidiOut = mDevices.CreateMidiOutput(mOptions.productName + " MIDI Out", error);
  if (mMidiOut && !mMidiOut->Open(mSettings.midiOut, mOptions.productName, error)) mMidiOut.reset();
  if (!mMidiOut)
  {
    if (!retrying)
      AppMessages() << mOptions.productName << ": cannot open the MIDI output \"" << mSettings.midiOut
                    << "\": " << error << std::endl;
    mMidiOutFailed = true;
    return;
  }
  CountDeviceChange();
  if (mMidiOutFailed)
    AppMessages() << mOptions.productName << ": the MIDI output is connected to \"" << mSettings.midiOut
                  << "\"" << std::endl;
  mMidiOutFailed = false;
}

void IPlugAPPHost::CloseMidi()
{
  // Both ports stop taking and sending messages before either is deleted.
  if (mMidiIn)
  {
    mMidiIn->CancelHandler();
    mMidiIn->Close();
  }
  if (mMidiOut) mMidiOut->Close();
  if (mMidiIn || mMidiOut) CountDeviceChange();
  mMidiIn.reset();
  mMidiOut.reset();
}

void IPlugAPPHost::CloseMidiInput()
{
  if (!mMidiIn) return;
  mMidiIn->CancelHandler();
  mMidiIn->Close();
  mMidiIn.reset();
  CountDeviceChange();
}

void IPlugAPPHost::CloseMidiOutput()
{
  if (!mMidiOut) return;
  mMidiOut->Close();
  mMidiOut.reset();
  CountDeviceChange();
}

IPlugAPPHost::AudioResult IPlugAPPHost::OpenAudio(bool reconnecting)
{
  mDeviceName.clear();
  mListedDevices.clear();
  mAudioError = "no audio driver could be opened";
  if (!mAudio) return AudioResult::kNoDevice;
  mAudio->SetChangeNotice([this] { WakeWatcher(); });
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
    // The chosen device is followed: the stream moves to it once it appears.
    if (!mSettings.device.empty() && mWantedDevice.empty()) mWantedDevice = mSettings.device;
    if (!mSettings.device.empty() && !reconnecting)
    {
      AppMessages() << mOptions.productName << ": [audio] device=" << mSettings.device
                    << ": no such output device on " << mDriverName << "; using \"" << device->name
                    << "\" and writing it to the settings" << std::endl;
      mSettings.device = device->name;
      mRewriteSettings = true;
    }
  }
  mDeviceName = device->name;
  if (mDeviceName == mWantedDevice) mWantedDevice.clear();

  const int channels = std::max(1, std::min(mPluginChannels, static_cast<int>(device->outputChannels)));
  unsigned rate = ChooseSampleRate(*device, mSettings.sampleRate);
  unsigned frames = static_cast<unsigned>(mSettings.bufferSize);
  std::string error;
  if (!mAudio->OpenStream(device->id, channels, rate, frames, *this, error))
  {
    // The program runs on without audio, as without a device; the reason goes to standard error only.
    mAudioError = "cannot open the audio stream: " + error;
    if (!reconnecting) AppMessages() << mOptions.productName << ": " << mAudioError << std::endl;
    return AudioResult::kFailed;
  }
  mStreamOpen = true;
  mStreamChannels = channels;
  mSampleRate.store(rate, std::memory_order_release);
  mBufferFrames.store(static_cast<int>(frames), std::memory_order_release);
  mPlugin->SetProcessingSetup(rate, kAppSliceFrames);
  // What came while no stream rendered is not played at the new stream's first slice.
  DropWaitingMidi();
  mRendering.store(true, std::memory_order_release);
  if (!mAudio->StartStream(error))
  {
    mRendering.store(false, std::memory_order_release);
    mAudioError = "cannot start the audio stream: " + error;
    if (!reconnecting) AppMessages() << mOptions.productName << ": " << mAudioError << std::endl;
    return AudioResult::kFailed;
  }
  mStreamRunning.store(true, std::memory_order_release);
  mAudioError.clear();
  // A connection the server refused leaves the ports for others to connect.
  mAudioWarning = mAudio->TakeWarning();
  if (!mAudioWarning.empty()) AppMessages() << mOptions.productName << ": " << mAudioWarning << std::endl;
  CountDeviceChange();
  return AudioResult::kRunning;
}

bool IPlugAPPHost::SameStream(const AppSettings& settings)
{
  if (!mAudio || !mStreamRunning.load(std::memory_order_acquire) || settings.driver != mSettings.driver)
    return false;
  const AudioDeviceInfo* device = nullptr;
  for (const AudioDeviceInfo& d : mListedDevices)
    if (d.name == settings.device) device = &d;
  if (device == nullptr && settings.device.empty()) device = FindDefault(mListedDevices);
  if (device == nullptr || device->name != mDeviceName) return false;
  // JACK plays at the server's rate and period whatever the settings ask.
  if (mAudio->ServerSetsFormat()) return true;
  return ChooseSampleRate(*device, settings.sampleRate) == static_cast<unsigned>(SampleRate()) &&
         settings.bufferSize == mSettings.bufferSize;
}

void IPlugAPPHost::StopAudio()
{
  // A lost stream delivers no last buffer: waiting for it would only delay the restart or the exit.
  if (mAudio && mStreamRunning && mWaiting != Waiting::kForReturn && mAudio->IsStreamRunning())
    WaitForLastBuffer();
  if (mStreamOpen) CountDeviceChange();
  if (mAudio)
  {
    mAudio->AbortStream();
    mAudio->CloseStream();
  }
  mStreamRunning.store(false, std::memory_order_release);
  mRendering.store(false, std::memory_order_release);
  // The queues' reader has stopped: this thread reads them now.
  DropWaitingMidi();
  mStreamOpen = false;
  mDeviceGone = false;
  mAudioWarning.clear();
  // The callback has stopped: a new stream starts with the flags down.
  mEnding.store(false, std::memory_order_release);
  mLastBufferDelivered.store(false, std::memory_order_release);
}

void IPlugAPPHost::Shutdown()
{
  if (mShutDown) return;
  StopWatcher();
  DeviceLock lock(*this);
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

} // namespace iplug
