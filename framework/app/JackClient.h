// The program's one client of a JACK server, which the audio stream and the JACK MIDI ports share.
//
// libjack keeps one table of client semaphores for the whole process, and every client of the process
// changes it when the server says another client came or went. A process with two clients can so have the
// semaphore of a client it has just opened disconnected by its other client, late with the news that a
// client elsewhere closed; the new client then never runs, and a synchronous server stops with it. One client
// a process does not meet this, so the audio ports and the MIDI ports all live on this one.
#pragma once

#include "CycleGate.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace iplug
{

// Something the client's process callback runs at every cycle. [audio-thread] Must not allocate, lock or
// block.
class JackProcessPart
{
public:
  virtual ~JackProcessPart() = default;
  virtual void Process(jack_nframes_t nFrames) = 0;
};

// When a part runs in the cycle: inputs first, so that what arrived in a period reaches the audio rendered
// in that same period, whatever order the parts were added in.
enum class JackPartStage
{
  kInput,
  kOutput,
};

class JackClient
{
public:
  // The client the program holds, else a new one named `name`, active and without ports. Null with a reason
  // when no server answers, or while a client whose server went away is not closed yet: libjack closes every
  // client of the process when it opens one after such a loss. A lost client is closed on a thread of its
  // own once kLostClientGrace has passed since the loss. While another thread opens or closes a client, waits
  // for it up to a second after it began, then gives up: a server that was stopped holds that call for good.
  // [any-thread] Never the audio thread.
  static std::shared_ptr<JackClient> Acquire(const std::string& name, std::string& error);

  // Keeps `client` open until the next Acquire, which takes it over. [any-thread] Never the audio thread.
  static void KeepForNextAcquire(std::shared_ptr<JackClient> client);
  // How many clients this process has opened so far. [any-thread]
  static unsigned Opened() { return sOpened.load(std::memory_order_acquire); }

  JackClient(const JackClient&) = delete;
  JackClient& operator=(const JackClient&) = delete;

  jack_client_t* Handle() const { return mClient; }
  // True once the server has shut the client down; only closing it is left. [any-thread]
  bool Lost() const { return mLost.load(std::memory_order_acquire); }
  // The period the server runs now, which it may change while the client runs. [any-thread]
  jack_nframes_t BufferFrames() const { return mBufferFrames.load(std::memory_order_acquire); }
  // The rate the server runs now, which it may change while the client runs (PipeWire). [any-thread]
  jack_nframes_t SampleRate() const { return mSampleRate.load(std::memory_order_acquire); }

  // How many times the server has said that a connection was undone or a port went, since the client
  // opened: a connection seen while this stays the same still holds. [any-thread]
  unsigned Breaks() const { return mBreaks.load(std::memory_order_acquire); }

  // Has `notice` called whenever the server says a port or a client came or went, a connection was made or
  // undone, or the rate changed: on libjack's notification thread, which must not call into the server from
  // there, so `notice` only notes and wakes whoever acts on it. One notice per `owner`, replaced by the next.
  // [ui-thread]
  void SetNotice(const void* owner, std::function<void()> notice);
  // Stops calling the owner's notice; returns once a call still running has ended. [ui-thread]
  void ClearNotice(const void* owner);

  // How long a client whose server went away is kept before it is closed.
  static constexpr std::chrono::milliseconds kLostClientGrace{1000};

  // Runs `part` at every cycle from now on, among the parts of its stage. False when every slot of the stage
  // is taken. [ui-thread]
  bool AddPart(JackProcessPart& part, JackPartStage stage = JackPartStage::kOutput);
  // Stops running `part`, and returns once the callback is done with it. [ui-thread]
  void RemovePart(JackProcessPart& part);
  // Returns once a cycle that may have begun before the call has ended, so that a flag written before it is
  // seen by every part from then on. [ui-thread]
  void WaitForCycle() const;

  // The full names of the ports of `type` with all of `flags`, in the server's order, the client's own left
  // out. [ui-thread]
  std::vector<std::string> OtherPorts(const char* type, unsigned long flags) const;
  // Registers a port; null with a reason on failure. [ui-thread]
  jack_port_t* RegisterPort(const std::string& shortName, const char* type, unsigned long flags,
                            std::string& error);
  // Unregisters a port made by RegisterPort, unless the server is gone. [ui-thread]
  void UnregisterPort(jack_port_t* port);
  // Connects two ports by their full names. [ui-thread]
  bool Connect(const std::string& from, const std::string& to, std::string& error);
  // Undoes a connection Connect made; quietly nothing when it is gone already. [ui-thread]
  void Disconnect(const std::string& from, const std::string& to);
  // Whether a port of this full name exists on the server now. [ui-thread]
  bool HasPort(const std::string& name) const;
  // Whether the two ports, by their full names, exist and are connected now. [ui-thread]
  bool Connected(const std::string& from, const std::string& to) const;

private:
  explicit JackClient(jack_client_t* client);
  ~JackClient();
  void WaitOutTheLoss() const;
  // Opens and activates a client, without the registry's lock.
  static std::shared_ptr<JackClient> Open(const std::string& name, std::string& error);
  struct Registry;
  static Registry& TheRegistry();

  static int OnProcess(jack_nframes_t nFrames, void* arg);
  static int OnBufferSize(jack_nframes_t nFrames, void* arg);
  static int OnSampleRate(jack_nframes_t rate, void* arg);
  static void OnPortRegistration(jack_port_id_t, int, void* arg);
  static void OnPortConnect(jack_port_id_t, jack_port_id_t, int, void* arg);
  static void OnClientRegistration(const char*, int, void* arg);
  void Notice();
  static void OnInfoShutdown(jack_status_t code, const char* reason, void* arg);
  static void OnShutdown(void* arg);
  void MarkLost();

  static inline std::atomic<unsigned> sOpened{0};
  static constexpr int kMaxParts = 4;
  static constexpr int kStages = 2;
  jack_client_t* mClient;
  std::weak_ptr<JackClient> mSelf;
  std::atomic<JackProcessPart*> mParts[kStages][kMaxParts] = {};
  std::atomic<jack_nframes_t> mBufferFrames{0};
  std::atomic<jack_nframes_t> mSampleRate{0};
  std::atomic<unsigned> mBreaks{0};
  // Taken by libjack's notification thread only for as long as the notices take.
  std::mutex mNoticeMutex;
  std::vector<std::pair<const void*, std::function<void()>>> mNotices;
  mutable CycleGate mCycle; // the process callback against RemovePart and WaitForCycle
  std::atomic<bool> mLost{false};
  std::atomic<std::chrono::steady_clock::rep> mLostAt{0};
};

// Whether a JACK server answers now, without starting one. Asks through the client the program holds when
// there is one; a client it opens to ask is kept for the next Acquire. [any-thread] Never the audio thread.
bool JackServerAnswers(const std::string& clientName);

} // namespace iplug
