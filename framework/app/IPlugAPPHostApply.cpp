// The standalone host's restarts from the preferences: only what a choice changes is opened again.
#include "IPlugAPPHost.h"
#include "LibraryMessages.h"

namespace iplug
{

bool IPlugAPPHost::ApplySettings(const AppSettings& settings, std::string& error)
{
  DeviceLock lock(*this);
  if (!mPlugin || mShutDown)
  {
    error = "the program is shutting down";
    return false;
  }
  NoticeLostDevices();
  // A lost server has taken the driver and maybe MIDI ports with it, and a port may never have been made:
  // the restart makes them again, and a choice of the same source connects it again. A port whose choice
  // did not change is kept, and so are the connections others made to it.
  const bool midiInChanged = settings.midiIn != mSettings.midiIn || !mMidiIn;
  const bool midiOutChanged =
      settings.midiOut != mSettings.midiOut || (!mMidiOut && !settings.midiOut.empty());
  const std::string previousSource = mSettings.midiIn;
  if (mWaiting == Waiting::kNothing && !mDeviceGone && mWantedDevice.empty() && SameStream(settings))
  {
    // The stream plays on untouched; only the MIDI ports whose choice changed open again.
    mSettings.device = settings.device;
    mSettings.sampleRate = settings.sampleRate;
    mSettings.bufferSize = settings.bufferSize;
    mSettings.midiIn = settings.midiIn;
    mSettings.midiOut = settings.midiOut;
    ReopenMidi(midiInChanged, midiOutChanged, previousSource);
    CountDeviceChange();
    std::string saveError;
    if (SaveSettings(saveError)) return true;
    AppMessages() << mOptions.productName << ": " << saveError << std::endl;
    error = saveError;
    return false;
  }
  const bool wasLost = mWaiting == Waiting::kForReturn;
  const std::string lostDriver = mDriverName;
  StopAudio();
  // Work queued for the audio side runs here, in order, before anything of the old stream is let go.
  mPlugin->SetProcessingActive(false);
  const bool driverChanged = !mAudio || settings.driver != mSettings.driver;
  mSettings = settings;
  mWaiting = Waiting::kNothing;
  mWantedDevice.clear();
  ReopenMidi(midiInChanged, midiOutChanged, previousSource);
  if (driverChanged)
  {
    mAudio.reset();
    mDriverName.clear();
    ChooseDriver();
  }
  mPlugin->SetProcessingActive(true);
  const bool running = OpenAudio() == AudioResult::kRunning;
  // Without a stream the watcher goes on waiting: for the same server when it was lost and is still away
  // (it reconnects with these settings and the ports that could not be made without it), else for the
  // chosen driver to answer.
  if (!running) StartWaiting(wasLost && mDriverName == lostDriver ? Waiting::kForReturn : Waiting::kForStart);
  CountDeviceChange();
  std::string saveError;
  const bool saved = SaveSettings(saveError);
  if (!running)
    error = mAudioError;
  else if (!saved)
    error = saveError;
  if (!saved) AppMessages() << mOptions.productName << ": " << saveError << std::endl;
  if (running)
    AppMessages() << mOptions.productName << ": now playing through " << mDriverName << " \"" << mDeviceName
                  << "\" at " << SampleRate() << " Hz, " << BufferFrames() << " frames" << std::endl;
  else
    AppMessages() << mOptions.productName << ": now running without audio: " << mAudioError << std::endl;
  return running && saved;
}

void IPlugAPPHost::ReopenMidi(bool input, bool output, const std::string& previousSource)
{
  // The input port moves to the new source where it can (JACK), so that what others connected to it stays.
  std::string error;
  if (input && mMidiIn && mMidiIn->ChangeSource(previousSource, mSettings.midiIn, error))
  {
    mMidiSourceMissing = !mSettings.midiIn.empty() && !FindPortByName(mMidiIn->Sources(), mSettings.midiIn);
    CountDeviceChange();
  }
  else if (input)
  {
    CloseMidiInput();
    OpenMidiInput();
  }
  if (output)
  {
    CloseMidiOutput();
    OpenMidiOutput();
  }
  // The same source chosen again, absent when its port opened, is connected if it is there now.
  ConnectMidiSourceOnceItAppears();
}

} // namespace iplug
