// The standalone program's host object: it owns the one plug-in, the settings, the audio stream and the
// MIDI ports, starts them in a fixed order and tears them down in the reverse one.
#pragma once

#include "AppPlugin.h"
#include "AppSettings.h"
#include "CycleMidi.h"
#include "DeviceLayer.h"
#include "IPlugConstants.h"
#include "IPlugQueue.h"
#include "SliceLoop.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace iplug
{

class IPlugAPPHost;

struct AppHostOptions
{
  std::string productName;                           // client and port names, settings folder
  std::optional<std::filesystem::path> settingsPath; // none: settings are neither read nor written
  std::chrono::milliseconds endingWait{1000};        // longest wait for the faded last buffer
  // How often the device watcher looks for a lost stream and, while none plays, asks whether its server
  // answers (back after it went away, or up after a start without it).
  std::chrono::milliseconds watchInterval{500};
  // Shows a message box; by default the title and text go to standard error.
  std::function<void(const std::string& title, const std::string& text)> showMessage;
};

using AppPluginFactory = std::function<std::unique_ptr<AppPlugin>(IPlugAPPHost& host)>;

class IPlugAPPHost final : private AudioStreamCallback, private SliceTarget
{
public:
  // More short messages than one period of JACK MIDI holds at its usual buffer size (32 KiB, at least 12
  // bytes a message).
  static constexpr size_t kCycleMidiCapacity = 4096;
  // The longest the window's thread waits for the devices before it takes what was shown last.
  static constexpr std::chrono::milliseconds kListingPatience{100};

  // Creates the plug-in through `factory`. [ui-thread]
  IPlugAPPHost(DeviceLayer& devices, AppHostOptions options, const AppPluginFactory& factory);
  // Ends audio and MIDI, then deletes the plug-in last. [ui-thread]
  ~IPlugAPPHost() override;

  IPlugAPPHost(const IPlugAPPHost&) = delete;
  IPlugAPPHost& operator=(const IPlugAPPHost&) = delete;

  // Settings, devices, MIDI, parameter announcement, activation, then the audio stream and the device
  // watcher. Returns false only when the plug-in could not be created; a program without audio or MIDI still
  // runs. [ui-thread]
  bool Init();
  // The shut-down sequence; the destructor runs it if nobody did. [ui-thread]
  void Shutdown();

  AppPlugin* Plugin() const { return mPlugin.get(); }
  // Copies of what the last change of the devices left: the getters never wait for the device lock, which a
  // call into a server that stopped may hold for as long as it stays stopped.
  AppSettings Settings() const;
  std::string DriverName() const;
  std::string DeviceName() const;
  // The stream's state and format, read as they are now.
  bool AudioRunning() const { return mStreamRunning.load(std::memory_order_acquire); }
  double SampleRate() const { return mSampleRate.load(std::memory_order_acquire); }
  int BufferFrames() const { return mBufferFrames.load(std::memory_order_acquire); }

  // ---- the preferences' view of the devices, [ui-thread]
  // The drivers this build can use, by settings name.
  std::vector<std::string> AudioDrivers();
  // The output devices of `driver`, listed now: the open driver's for the current one, else a short-lived
  // one's. Listing can take a while (JACK opens a client for it). While the devices are held elsewhere
  // longer than kListingPatience (a restart, or a look stuck in a stopped server), the last listing's
  // devices instead, and likewise for the MIDI lists below.
  std::vector<AudioDeviceInfo> OutputDevicesOf(const std::string& driver);
  // The current driver's devices as listed when the stream was last opened.
  std::vector<AudioDeviceInfo> ListedOutputDevices() const;
  // The MIDI ports the input can connect to and the output can open, by name.
  std::vector<std::string> MidiSources();
  std::vector<std::string> MidiDestinations();
  // Why the stream is not running (empty while it runs).
  std::string AudioError() const;
  // What is wrong while the stream runs on (its device gone, a connection the server refused); empty when
  // nothing is.
  std::string AudioWarning() const;
  // Why the program has no MIDI input port (empty while it has one).
  std::string MidiInputError() const;
  // Why the settings file could not be written last time (empty once a save succeeded). [any-thread]
  std::string SaveError() const;
  // Counts every opening and closing of the stream and the MIDI ports, by whichever thread, so that a window
  // can tell when what it shows is out of date without asking for lists. Counted as the copies above are
  // made: a window that reads the count and then the copies never sees the count of a change without its
  // outcome. [any-thread] Never blocks.
  unsigned DeviceChanges() const { return mShownChanges.load(std::memory_order_acquire); }
  // Closes the client kept for listing MIDI destinations; the next listing makes a new one. [ui-thread] Waits
  // for the devices only briefly: while a restart or a look holds them (a server that stopped holds its
  // caller), the client goes at the watcher's next look or at the end.
  void EndListing();
  // Restarts audio and MIDI with `settings`: the stream ends with one faded buffer, the driver is reopened
  // when it changed, the MIDI ports when theirs changed, then the stream opens as at start; the settings file
  // then holds `settings` (with a missing device replaced, as at start). False with a reason when the stream
  // or the file could not be made; the program runs on without audio as it would at start. Never waits on
  // the audio thread beyond its last buffer (bounded by `endingWait`). Holds the device lock throughout, so
  // the watcher neither takes the restart for a lost server nor reconnects beside it; a restart while the
  // server is lost starts afresh, and when the same server still does not answer the watcher goes on
  // waiting for it with the new settings. [ui-thread, or another non-audio thread]
  bool ApplySettings(const AppSettings& settings, std::string& error);
  // What a restart started with StartApplying came to, once `done` is set.
  struct AppliedSettings
  {
    std::atomic<bool> done{false};
    bool applied = false; // ApplySettings' result, written before `done`
    std::string error;    // likewise
  };
  // Runs ApplySettings on a thread the host keeps, so that the caller goes on meanwhile (a JACK client may
  // take a while to close and open, and a server that was stopped holds every call into it): the caller
  // looks at the outcome when it likes, or forgets it; the host waits for the thread before it is deleted.
  // Null while another one runs. [ui-thread]
  std::shared_ptr<const AppliedSettings> StartApplying(const AppSettings& settings);

  // Queues one incoming MIDI message for the audio thread: short messages and system-exclusive ones (up to
  // 512 bytes) in queues of their own. [midi-thread] Drops it when its queue is full or no stream renders
  // (counted, and said by the watcher), or the host is shutting down.
  void QueueMidi(const unsigned char* bytes, size_t size);
  // Keeps one short message that arrived inside the audio cycle at `frame` of the period about to be
  // rendered, for the slice that holds that frame; false, with nothing done, on a thread that does not
  // render. [audio-thread] The thread that renders, before it renders the period.
  bool KeepCycleMidi(const unsigned char* bytes, size_t size, int frame);

private:
  // The device lock, which hands what it leaves to the getters as it is let go.
  class DeviceLock
  {
  public:
    explicit DeviceLock(IPlugAPPHost& host) : mHost(host), mLock(host.mDeviceMutex) {}
    // Waits at most `limit`; Owns() says whether it got the lock.
    DeviceLock(IPlugAPPHost& host, std::chrono::milliseconds limit);
    ~DeviceLock() { Unlock(); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
    bool Owns() const { return mLock.owns_lock(); }
    void Lock() { mLock.lock(); }
    void Unlock();

  private:
    IPlugAPPHost& mHost;
    std::unique_lock<std::mutex> mLock;
  };

  // What the getters show, copied under mShownMutex by whoever holds the devices (or before the watcher
  // starts).
  struct Shown
  {
    AppSettings settings;
    std::string driverName;
    std::string deviceName;
    std::vector<AudioDeviceInfo> listedDevices;
    std::string audioError;
    std::string audioWarning;
    std::string midiInError;
    std::string saveError;
    std::vector<std::string> midiSources;      // as last listed
    std::vector<std::string> midiDestinations; // likewise
  };
  void Show();
  // One field of what is shown, copied under mShownMutex.
  template <typename T> T ShownValue(T Shown::*field) const;

  void ProcessDeviceBuffer(double** outputs, int nChannels, int nFrames) override;
  void BeforeSlice() override;
  void RenderSlice(double** outputs, int nChannels, int nFrames) override;

  enum class AudioResult
  {
    kRunning,
    kNoDevice, // no driver, or a driver without any output device: the soundcard message
    kFailed,   // the stream did not open or start: no message, the reason on standard error
  };

  // What the watcher waits for while no stream plays.
  enum class Waiting
  {
    kNothing,   // a stream plays, or the program is shutting down
    kForReturn, // the server of the stream that played went away: the same driver, once it answers
    kForStart,  // no stream could be started: the driver the settings name, or the automatic choice
  };

  // Every opening and closing of the stream and the MIDI ports below runs on the UI thread before the
  // watcher starts or after it has stopped, or under mDeviceMutex.
  void LoadSettings();
  void ChooseDriver();
  void OpenMidi();
  // `retrying`: the watcher tries again and again, so nothing is said when it fails.
  void OpenMidiInput(bool retrying = false);
  void OpenMidiOutput(bool retrying = false);
  void CloseMidi();
  // Opens again the ports whose choice changed (the input, when it can, only moves from `previousSource` to
  // the new one), keeping the others and what is connected to them.
  void ReopenMidi(bool input, bool output, const std::string& previousSource);
  void CloseMidiInput();
  void CloseMidiOutput();
  // `reconnecting`: on the watcher's thread, which tries again and again: no complaint on standard error,
  // and the settings stay as they are.
  AudioResult OpenAudio(bool reconnecting = false);
  // Ends the stream with one faded buffer (none when the stream was lost) and closes it.
  void StopAudio();
  bool SaveSettings(std::string& error);
  void WaitForLastBuffer();
  // Once no stream renders: what MIDI is still waiting for one is let go and counted. [ui-thread, or the
  // watcher]
  void DropWaitingMidi();
  // The device watcher's thread: notices a lost stream, says so once and reopens the stream and
  // the MIDI ports once their server answers, joins a server that comes up after a start without one, and
  // makes the MIDI ports the settings call for that could not be made before. The probes run without
  // mDeviceMutex, so the UI thread never waits on them; only opening and closing hold the lock.
  void WatchDevices();
  void WatchRound();
  // Under mDeviceMutex: true once the running stream is lost; everything on its server is then let go.
  bool NoticeLostStream();
  // Under mDeviceMutex: MIDI ports whose server went away while the audio plays elsewhere are let go (the
  // watcher makes them again once it answers); the lost stream too, as NoticeLostStream.
  void NoticeLostDevices();
  // Under mDeviceMutex, while a stream plays: follows the period the server runs and the device the stream
  // plays to, and says what went wrong on the way.
  void FollowRunningStream();
  // Says when the stream's device goes, and connects it again when it comes back.
  void FollowDevice();
  void ReportDroppedMidi();
  // Whether `settings` would open the stream as it runs now.
  bool SameStream(const AppSettings& settings);
  void StartWaiting(Waiting why);
  std::vector<std::string> DriversToWaitFor() const;
  void ReleaseServer();
  bool Reconnect(const std::string& driver);
  void EnsureMidiPorts();
  void ConnectMidiSourceOnceItAppears();
  // Under mDeviceMutex, while a stream plays: follows the stream's rate to the one its server switched to;
  // false when the stream could not be opened again (the watcher then waits for it).
  bool FollowSampleRate();
  // Under mDeviceMutex, while a stream plays on a server's device: opens the stream again on every channel
  // of a device that was listed while its inputs were still coming; false when it could not be opened again.
  bool FollowDeviceChannels();
  // Has the watcher look at once: the server told of a change. [any-thread] Takes mWatchMutex only
  // briefly; never called on the audio thread.
  void WakeWatcher();
  // Under mDeviceMutex: closes the lister once EndListing asked for it.
  void DropEndedLister();
  void CountDeviceChange() { mDeviceChanges.fetch_add(1, std::memory_order_acq_rel); }
  void StopWatcher();
  static void MidiInputCallback(void* user, const unsigned char* bytes, size_t size, int frame);

  DeviceLayer& mDevices;
  AppHostOptions mOptions;
  std::unique_ptr<AppPlugin> mPlugin;
  AppSettings mSettings;
  SettingsFile mSettingsFile;
  bool mRewriteSettings = false;

  std::unique_ptr<AudioDriver> mAudio;
  std::unique_ptr<MidiInput> mMidiIn;
  std::unique_ptr<MidiOutput> mMidiOut;
  std::unique_ptr<MidiOutput> mMidiOutLister; // lists destinations while no output is open
  std::vector<AudioDeviceInfo> mListedDevices;
  std::string mDriverName;
  std::string mDeviceName;
  std::string mAudioError;
  std::string mAudioWarning;
  std::string mMidiInError;
  std::string mSaveError;
  std::string mWantedDevice; // the device the settings chose, while the stream plays on a stand-in
  bool mDeviceGone = false;  // the stream's device went away while the stream plays on
  bool mStreamOpen = false;
  std::atomic<bool> mStreamRunning{false};
  bool mShutDown = false; // written under mDeviceMutex
  std::atomic<double> mSampleRate{0.0};
  std::atomic<int> mBufferFrames{0};
  int mPluginChannels = 0;
  int mStreamChannels = 0; // the channels the open stream plays

  // Held by whoever opens or closes the stream or the MIDI ports, or reads what they leave, once the watcher
  // runs: the watcher while it reconnects, ApplySettings while it restarts them, the listings. Always taken
  // through DeviceLock, so that the getters see what it leaves.
  mutable std::mutex mDeviceMutex;
  mutable std::mutex mShownMutex; // held only to copy mShown, never across a call
  Shown mShown;
  Waiting mWaiting = Waiting::kNothing; // under mDeviceMutex
  bool mMidiSourceMissing = false; // the settings name a MIDI source that was absent when the port opened
  bool mMidiInFailed = false;      // the input port could not be made; the watcher tries again
  bool mMidiOutFailed = false;     // likewise the output the settings name
  std::atomic<unsigned> mDeviceChanges{0};
  std::atomic<unsigned> mShownChanges{0}; // mDeviceChanges as of the last copy of what is shown
  std::thread mApplier;                   // StartApplying's; joined by the destructor
  std::shared_ptr<const AppliedSettings> mApplying;
  std::atomic<bool> mListingEnded{false}; // the lister waits to be closed under mDeviceMutex
  std::thread mWatcher;
  std::mutex mWatchMutex;
  std::condition_variable mWatchWake;
  bool mWatchStop = false;    // under mWatchMutex
  bool mWatchNoticed = false; // under mWatchMutex: a server told of a change since the last round

  IPlugQueue<AppMidiMessage, kMidiFromDeviceQueueSize> mMidiFromInput;
  IPlugQueue<SysExData, kSysExFromDeviceQueueSize> mSysExFromInput;
  std::atomic<unsigned> mMidiDropped{0};     // no room in a queue
  std::atomic<unsigned> mMidiDroppedIdle{0}; // no stream rendered them
  // From right before a stream starts until it has stopped: MIDI that comes outside it is dropped, never
  // played late in a burst by the next one.
  std::atomic<bool> mRendering{false};
  // The frames rendered so far; an input that calls on the thread that renders runs inside its cycle, before
  // the period is rendered, so its messages keep their frames.
  uint64_t mRenderedFrames = 0; // [audio-thread]
  CycleMidi mCycleMidi{kCycleMidiCapacity};
  std::atomic<bool> mExiting{false};
  std::atomic<bool> mEnding{false};
  std::atomic<bool> mLastBufferDelivered{false};
  double mScratch[kAppSliceFrames] = {};
};

} // namespace iplug
