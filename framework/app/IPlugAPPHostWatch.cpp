// The standalone host's device watcher: a lost stream, a server that returns or comes up late, and
// MIDI ports that could not be made at first.
//
// One rule orders everything here: libjack, on the next client a process opens after any of its clients lost
// its server, closes and deletes every client the process still holds, so a later close of one of them reads
// freed memory (and can close a client made since). Hence a lost stream is noticed, and everything on its
// server let go, before anything is opened: in every watcher round, and in every listing the UI thread asks
// for.
#include "IPlugAPPHost.h"
#include "LibraryMessages.h"

#include <algorithm>

namespace iplug
{

void IPlugAPPHost::WatchDevices()
{
  std::unique_lock<std::mutex> lock(mWatchMutex);
  for (;;)
  {
    // A round at every interval, and at once when a server tells of a change: a device's ports that go and
    // come back between two looks have lost their connections all the same.
    mWatchWake.wait_for(lock, mOptions.watchInterval, [this] { return mWatchStop || mWatchNoticed; });
    if (mWatchStop) return;
    mWatchNoticed = false;
    lock.unlock();
    WatchRound();
    lock.lock();
  }
}

void IPlugAPPHost::WakeWatcher()
{
  {
    std::lock_guard<std::mutex> lock(mWatchMutex);
    mWatchNoticed = true;
  }
  mWatchWake.notify_all();
}

void IPlugAPPHost::WatchRound()
{
  DeviceLock devices(*this);
  if (mShutDown) return;
  NoticeLostDevices();
  ReportDroppedMidi();
  if (mWaiting == Waiting::kNothing) FollowRunningStream();
  if (mWaiting != Waiting::kNothing)
  {
    const Waiting why = mWaiting;
    const std::string lostDriver = mDriverName;
    for (const std::string& driver : DriversToWaitFor())
    {
      devices.Unlock();
      const bool answers = mDevices.DriverAnswers(driver);
      devices.Lock();
      // The UI thread may have restarted the devices meanwhile.
      if (mShutDown || mWaiting != why || (why == Waiting::kForReturn && mDriverName != lostDriver)) return;
      if (answers && Reconnect(driver))
      {
        mWaiting = Waiting::kNothing;
        AppMessages() << mOptions.productName << ": the audio server (" << mDriverName
                      << (why == Waiting::kForReturn ? ") is back" : ") answers") << "; playing through \""
                      << mDeviceName << "\" at " << SampleRate() << " Hz, " << BufferFrames() << " frames"
                      << std::endl;
        break;
      }
    }
  }
  EnsureMidiPorts();
}

bool IPlugAPPHost::NoticeLostStream()
{
  if (mWaiting != Waiting::kNothing || !mAudio || !mStreamRunning.load(std::memory_order_acquire) ||
      !mAudio->StreamLost())
    return false;
  AppMessages() << mOptions.productName << ": the audio server (" << mDriverName
                << ") went away; running on without audio until it returns" << std::endl;
  StartWaiting(Waiting::kForReturn);
  return true;
}

void IPlugAPPHost::NoticeLostDevices()
{
  if (NoticeLostStream()) return;
  // The audio plays elsewhere (or not at all): MIDI ports on a server that went away are let go on their
  // own, and made again once it answers.
  bool lost = false;
  if (mMidiIn && mMidiIn->Lost())
  {
    mMidiInError = "its server (" + mMidiIn->Server() + ") went away";
    CloseMidiInput();
    mMidiInFailed = true;
    lost = true;
  }
  if (mMidiOut && mMidiOut->Lost())
  {
    CloseMidiOutput();
    mMidiOutFailed = true;
    lost = true;
  }
  if (mMidiOutLister && mMidiOutLister->Lost()) mMidiOutLister.reset();
  DropEndedLister();
  if (lost)
    AppMessages() << mOptions.productName
                  << ": the MIDI server went away; its ports are made again once it returns" << std::endl;
}

void IPlugAPPHost::FollowRunningStream()
{
  if (!mAudio || !mStreamRunning.load(std::memory_order_acquire)) return;
  const unsigned frames = mAudio->CurrentBufferFrames();
  if (frames != 0 && static_cast<int>(frames) != BufferFrames())
  {
    mBufferFrames.store(static_cast<int>(frames), std::memory_order_release);
    AppMessages() << mOptions.productName << ": the audio server now runs " << frames << " frames a period"
                  << std::endl;
    CountDeviceChange();
  }
  if (!FollowSampleRate() || !FollowDeviceChannels()) return;
  // Started on a stand-in (the chosen device was missing): moves to the chosen one once it is there, whether
  // the stand-in is still there or not (a server may drop it as the device comes).
  bool listed = false;
  if (!mWantedDevice.empty())
    for (const AudioDeviceInfo& d : mAudio->OutputDevices())
      listed = listed || d.name == mWantedDevice;
  if (!listed)
  {
    FollowDevice();
    return;
  }
  const std::string wanted = mWantedDevice;
  StopAudio();
  mSettings.device = wanted;
  if (OpenAudio(true) != AudioResult::kRunning)
  {
    StartWaiting(Waiting::kForStart);
    return;
  }
  AppMessages() << mOptions.productName << ": the output device \"" << wanted
                << "\" appeared; playing through it" << std::endl;
  std::string saveError;
  if (!SaveSettings(saveError)) AppMessages() << mOptions.productName << ": " << saveError << std::endl;
}

bool IPlugAPPHost::FollowSampleRate()
{
  const unsigned rate = mAudio->CurrentSampleRate();
  if (rate == 0 || rate == static_cast<unsigned>(SampleRate())) return true;
  // The plug-in takes its new rate while no buffer renders: the stream ends with a faded buffer and opens
  // again at once, on the same ports and connections.
  StopAudio();
  if (OpenAudio(true) != AudioResult::kRunning)
  {
    StartWaiting(Waiting::kForStart);
    return false;
  }
  AppMessages() << mOptions.productName << ": the audio server now runs " << SampleRate() << " Hz"
                << std::endl;
  return true;
}

bool IPlugAPPHost::FollowDeviceChannels()
{
  // A server lists a device's inputs as they come (PipeWire makes a sink's ports one at a time), so a
  // stream opened in between plays fewer channels than the device has. Looked at only while it does.
  if (mStreamChannels >= mPluginChannels || !mAudio->ServerSetsFormat()) return true;
  int listed = 0;
  for (const AudioDeviceInfo& d : mAudio->OutputDevices())
    if (d.name == mDeviceName) listed = static_cast<int>(d.outputChannels);
  if (std::min(listed, mPluginChannels) <= mStreamChannels) return true;
  const std::string device = mDeviceName;
  StopAudio();
  if (OpenAudio(true) != AudioResult::kRunning)
  {
    StartWaiting(Waiting::kForStart);
    return false;
  }
  AppMessages() << mOptions.productName << ": the output device \"" << device << "\" has " << listed
                << " inputs now; playing through " << mStreamChannels << " channels"
                << std::endl;
  return true;
}

void IPlugAPPHost::FollowDevice()
{
  const bool present = mAudio->DevicePresent();
  std::string error;
  if (!present && !mDeviceGone)
  {
    mDeviceGone = true;
    mAudioWarning = "the output device \"" + mDeviceName + "\" went away; waiting for it to return";
    AppMessages() << mOptions.productName << ": " << mAudioWarning << std::endl;
    CountDeviceChange();
  }
  // Ports that went and came back before anyone looked have lost their connections all the same.
  else if (present && (mDeviceGone || !mAudio->DeviceConnected()) && mAudio->ReconnectDevice(error))
  {
    mDeviceGone = false;
    mAudioWarning = mAudio->TakeWarning();
    AppMessages() << mOptions.productName << ": the output device \"" << mDeviceName
                  << "\" is back; connected" << std::endl;
    CountDeviceChange();
  }
}

void IPlugAPPHost::ReportDroppedMidi()
{
  if (const unsigned dropped = mMidiDropped.exchange(0, std::memory_order_relaxed))
    AppMessages() << mOptions.productName << ": " << dropped
                  << " incoming MIDI messages were dropped: more came at once than the program takes"
                  << std::endl;
  if (const unsigned idle = mMidiDroppedIdle.exchange(0, std::memory_order_relaxed))
    AppMessages() << mOptions.productName << ": " << idle
                  << " incoming MIDI messages were dropped: no audio stream played them" << std::endl;
}

void IPlugAPPHost::StartWaiting(Waiting why)
{
  mWaiting = why;
  if (why == Waiting::kForReturn)
  {
    mAudioError = "the audio server (" + mDriverName + ") does not answer; waiting for it to return";
    ReleaseServer();
  }
  else
  {
    std::string drivers;
    for (const std::string& driver : DriversToWaitFor())
      drivers += (drivers.empty() ? "" : ", ") + driver;
    mAudioError += "; waiting for " + drivers + " to answer";
  }
  CountDeviceChange();
}

void IPlugAPPHost::ReleaseServer()
{
  StopAudio();
  mAudio.reset();
  // Every client of the lost server goes, the MIDI ports on it too (the watcher makes them again). Ports
  // elsewhere (the ALSA sequencer) keep their connections.
  if (mMidiIn && mMidiIn->Server() == mDriverName) CloseMidiInput();
  if (mMidiOut && mMidiOut->Server() == mDriverName) CloseMidiOutput();
  if (mMidiOutLister && mMidiOutLister->Server() == mDriverName) mMidiOutLister.reset();
  CountDeviceChange();
}

bool IPlugAPPHost::Reconnect(const std::string& driver)
{
  // A driver that could not start its stream is let go before another (or the same) is opened.
  StopAudio();
  mAudio.reset();
  std::string error;
  mAudio = mDevices.OpenDriver(driver, mOptions.productName, error);
  if (!mAudio) return false;
  mDriverName = driver;
  const std::string waitingError = mAudioError;
  if (OpenAudio(true) != AudioResult::kRunning)
  {
    // Not yet: the server may still be starting. The next round tries again, quietly, from a clean slate.
    StopAudio();
    mAudio.reset();
    mAudioError = waitingError;
    return false;
  }
  return true;
}

void IPlugAPPHost::EnsureMidiPorts()
{
  // The ports follow the stream when they are on its server, so that a server that answers but cannot play
  // yet does not have them made and unmade at every round. The stream is looked at once more right before:
  // it may have lost its server since the round began.
  NoticeLostStream();
  if (mWaiting == Waiting::kForReturn) return;
  if (!mMidiIn) OpenMidiInput(true);
  if (!mMidiOut && !mSettings.midiOut.empty()) OpenMidiOutput(true);
  ConnectMidiSourceOnceItAppears();
}

void IPlugAPPHost::ConnectMidiSourceOnceItAppears()
{
  // A source that comes up after us (a restarted server's MIDI bridge, a keyboard plugged in later) is
  // connected as it would have been at start: to the port as it is where the input can (JACK), so that the
  // connections others made to it stay; reopening our port is the only way RtMidi connects one.
  // The same for a source that went and came back, or one the server would not connect yet (a client
  // that lists its port before it is active): wherever the input can tell, it is kept connected.
  if (!mMidiIn || mSettings.midiIn.empty()) return;
  if (!mMidiSourceMissing && mMidiIn->SourceConnected(mSettings.midiIn)) return;
  if (!FindPortByName(mMidiIn->Sources(), mSettings.midiIn)) return;
  std::string error;
  const bool appeared = mMidiSourceMissing;
  if (mMidiIn->ConnectSource(mSettings.midiIn, error))
    mMidiSourceMissing = false;
  else if (!mMidiIn->SourceConnected(mSettings.midiIn))
    return; // the server would not connect it yet: tried again at the next notice or round
  else
  {
    // An input that connects only when it opens (and so cannot tell).
    CloseMidiInput();
    OpenMidiInput();
  }
  if (mMidiIn && !mMidiSourceMissing)
    AppMessages() << mOptions.productName << ": MIDI source \"" << mSettings.midiIn
                  << (appeared ? "\" appeared; connected" : "\" connected") << std::endl;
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

} // namespace iplug
