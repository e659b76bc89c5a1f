#include "JackClient.h"
#include "LibraryMessages.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace iplug
{

namespace
{

// How long an acquirer waits for another that is opening or closing a client: a server that was stopped
// (SIGSTOP) holds such a call for as long as it stays stopped.
constexpr std::chrono::milliseconds kServerPatience{1000};

} // namespace

// The client the program holds, if any. No new client is opened while another is being opened or an old one
// is still being closed (by its last holder, or, after a loss, by a thread of its own); both happen outside
// the lock, so that a server that does not answer holds only the thread that called into it.
struct JackClient::Registry
{
  std::mutex mutex;
  std::condition_variable closed;
  JackClient* live = nullptr;
  bool busy = false; // a client is being opened or closed, since busySince
  std::chrono::steady_clock::time_point busySince;
  unsigned changes = 0; // opens and closes that ended
  // The client a look for the server opened, kept for whoever acquires next: a server that has just come up
  // is then not asked to close that client and open another at once.
  std::shared_ptr<JackClient> kept;
  std::thread closer;
  std::atomic<bool> closerDone{true};

  // At exit, a lost client still being closed is given a moment; a close that libjack never lets finish
  // must not keep the program from ending.
  ~Registry()
  {
    std::shared_ptr<JackClient> last;
    {
      std::lock_guard<std::mutex> lock(mutex);
      last.swap(kept);
    }
    last.reset();
    if (!closer.joinable()) return;
    const auto giveUp = std::chrono::steady_clock::now() + kLostClientGrace + std::chrono::seconds(1);
    while (!closerDone.load() && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (closerDone.load())
      closer.join();
    else
      closer.detach();
  }

  void Close(JackClient* gone)
  {
    {
      std::lock_guard<std::mutex> lock(mutex);
      live = nullptr;
      busy = true;
      busySince = std::chrono::steady_clock::now();
    }
    delete gone;
    std::lock_guard<std::mutex> lock(mutex);
    busy = false;
    ++changes;
    closed.notify_all();
  }

  // Its last holder lets the client go.
  void Release(JackClient* gone)
  {
    if (!gone->Lost()) return Close(gone);
    // Nothing else is opened until this one is closed, so the closer before it has finished.
    if (closer.joinable()) closer.join();
    closerDone = false;
    closer = std::thread(
        [this, gone]
        {
          gone->WaitOutTheLoss();
          Close(gone);
          closerDone = true;
        });
  }
};

JackClient::Registry& JackClient::TheRegistry()
{
  static Registry registry;
  return registry;
}

std::shared_ptr<JackClient> JackClient::Acquire(const std::string& name, std::string& error)
{
  Registry& registry = TheRegistry();
  // Handed over to this call: let go when it returns, after the caller holds the same client (or, when it
  // is lost, so that it can be closed).
  std::shared_ptr<JackClient> kept;
  std::unique_lock<std::mutex> lock(registry.mutex);
  kept.swap(registry.kept);
  if (kept && kept->Lost())
  {
    lock.unlock();
    kept.reset();
    lock.lock();
  }
  for (;;)
  {
    if (registry.live != nullptr)
    {
      if (registry.live->Lost())
      {
        error = "the JACK server went away, and its client is not closed yet";
        return nullptr;
      }
      if (std::shared_ptr<JackClient> live = registry.live->mSelf.lock()) return live;
    }
    else if (!registry.busy)
      break;
    // Its last holder is about to close it, or another thread is opening or closing one.
    const unsigned seen = registry.changes;
    const auto since = registry.busy ? registry.busySince : std::chrono::steady_clock::now();
    if (!registry.closed.wait_until(lock, since + kServerPatience, [&] { return registry.changes != seen; }))
    {
      error = "the JACK server does not answer";
      return nullptr;
    }
  }
  registry.busy = true;
  registry.busySince = std::chrono::steady_clock::now();
  lock.unlock();
  std::shared_ptr<JackClient> opened = Open(name, error);
  lock.lock();
  registry.busy = false;
  ++registry.changes;
  if (opened) registry.live = opened.get();
  registry.closed.notify_all();
  return opened;
}

std::shared_ptr<JackClient> JackClient::Open(const std::string& name, std::string& error)
{
  QuietLibraries quiet;
  jack_status_t status{};
  jack_client_t* handle = jack_client_open(name.c_str(), JackNoStartServer, &status);
  if (handle == nullptr)
  {
    error = (status & JackServerFailed) ? "no JACK server answers" : "the JACK server refused a client";
    return nullptr;
  }
  sOpened.fetch_add(1, std::memory_order_acq_rel);
  auto* client = new JackClient(handle);
  jack_set_process_callback(handle, &JackClient::OnProcess, client);
  jack_set_buffer_size_callback(handle, &JackClient::OnBufferSize, client);
  // What others do on the server (a device's ports going and coming back, a source becoming active, a rate
  // switched) is told as it happens, so that it is acted on at once, not at the watcher's next look.
  jack_set_sample_rate_callback(handle, &JackClient::OnSampleRate, client);
  jack_set_port_registration_callback(handle, &JackClient::OnPortRegistration, client);
  jack_set_port_connect_callback(handle, &JackClient::OnPortConnect, client);
  jack_set_client_registration_callback(handle, &JackClient::OnClientRegistration, client);
  // jackd calls the first, PipeWire's libjack only the second; whichever comes marks the loss once.
  jack_on_info_shutdown(handle, &JackClient::OnInfoShutdown, client);
  jack_on_shutdown(handle, &JackClient::OnShutdown, client);
  client->mBufferFrames.store(jack_get_buffer_size(handle), std::memory_order_release);
  client->mSampleRate.store(jack_get_sample_rate(handle), std::memory_order_release);
  if (jack_activate(handle) != 0)
  {
    error = "the JACK server did not activate the client";
    delete client;
    return nullptr;
  }
  std::shared_ptr<JackClient> shared(client, [](JackClient* gone) { TheRegistry().Release(gone); });
  client->mSelf = shared;
  return shared;
}

JackClient::JackClient(jack_client_t* client) : mClient(client) {}

void JackClient::WaitOutTheLoss() const
{
  // libjack's threads of a client whose server went away end by themselves, a moment after they said so,
  // and closing the client cancels those still running: one cancelled in the middle of a request to the
  // server leaves that request's lock taken, and the close then waits for it for ever.
  if (!Lost()) return;
  const auto lostAt = std::chrono::steady_clock::time_point(
      std::chrono::steady_clock::duration(mLostAt.load(std::memory_order_acquire)));
  std::this_thread::sleep_until(lostAt + kLostClientGrace);
}

JackClient::~JackClient()
{
  QuietLibraries quiet;
  // A client whose server went away is only closed: libjack frees it without asking the server.
  jack_client_close(mClient);
}

bool JackClient::AddPart(JackProcessPart& part, JackPartStage stage)
{
  for (std::atomic<JackProcessPart*>& slot : mParts[static_cast<int>(stage)])
  {
    JackProcessPart* empty = nullptr;
    if (slot.compare_exchange_strong(empty, &part)) return true;
  }
  return false;
}

void JackClient::RemovePart(JackProcessPart& part)
{
  bool found = false;
  for (auto& stage : mParts)
    for (std::atomic<JackProcessPart*>& slot : stage)
    {
      JackProcessPart* expected = &part;
      found = slot.compare_exchange_strong(expected, nullptr) || found;
    }
  if (found) WaitForCycle();
}

void JackClient::WaitForCycle() const
{
  // The callback marks a cycle before it looks at the slots or a part at its flags; once no cycle is marked,
  // none can still see what was there before. A server that went away runs no more cycles, but one may have
  // been cut short by its end.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (mCycle.CycleRunning() && !(Lost() && std::chrono::steady_clock::now() > giveUp))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::vector<std::string> JackClient::OtherPorts(const char* type, unsigned long flags) const
{
  QuietLibraries quiet;
  std::vector<std::string> names;
  if (Lost()) return names;
  const std::string own = std::string(jack_get_client_name(mClient)) + ":";
  const char** ports = jack_get_ports(mClient, nullptr, type, flags);
  if (ports == nullptr) return names;
  for (const char** port = ports; *port != nullptr; ++port)
    if (std::string(*port).rfind(own, 0) != 0) names.emplace_back(*port);
  jack_free(ports);
  return names;
}

jack_port_t* JackClient::RegisterPort(const std::string& shortName, const char* type, unsigned long flags,
                                      std::string& error)
{
  QuietLibraries quiet;
  if (Lost())
  {
    error = "the JACK server went away";
    return nullptr;
  }
  jack_port_t* port = jack_port_register(mClient, shortName.c_str(), type, flags, 0);
  if (port == nullptr) error = "JACK did not register the port \"" + shortName + "\"";
  return port;
}

void JackClient::UnregisterPort(jack_port_t* port)
{
  QuietLibraries quiet;
  if (port != nullptr && !Lost()) jack_port_unregister(mClient, port);
}

bool JackClient::Connect(const std::string& from, const std::string& to, std::string& error)
{
  QuietLibraries quiet;
  const int result = Lost() ? -1 : jack_connect(mClient, from.c_str(), to.c_str());
  if (result == 0 || result == EEXIST) return true;
  error = "JACK did not connect \"" + from + "\" to \"" + to + "\"";
  return false;
}

void JackClient::Disconnect(const std::string& from, const std::string& to)
{
  QuietLibraries quiet;
  if (!Lost()) jack_disconnect(mClient, from.c_str(), to.c_str());
}

bool JackClient::HasPort(const std::string& name) const
{
  QuietLibraries quiet;
  return !Lost() && jack_port_by_name(mClient, name.c_str()) != nullptr;
}

bool JackClient::Connected(const std::string& from, const std::string& to) const
{
  QuietLibraries quiet;
  if (Lost()) return false;
  const jack_port_t* port = jack_port_by_name(mClient, from.c_str());
  return port != nullptr && jack_port_by_name(mClient, to.c_str()) != nullptr &&
         jack_port_connected_to(port, to.c_str()) != 0;
}

void JackClient::SetNotice(const void* owner, std::function<void()> notice)
{
  std::lock_guard<std::mutex> lock(mNoticeMutex);
  for (auto& [who, what] : mNotices)
    if (who == owner)
    {
      what = std::move(notice);
      return;
    }
  mNotices.emplace_back(owner, std::move(notice));
}

void JackClient::ClearNotice(const void* owner)
{
  std::lock_guard<std::mutex> lock(mNoticeMutex);
  std::erase_if(mNotices, [owner](const auto& entry) { return entry.first == owner; });
}

// [notification-thread] Never calls into the server.
void JackClient::Notice()
{
  std::lock_guard<std::mutex> lock(mNoticeMutex);
  for (const auto& entry : mNotices)
    entry.second();
}

int JackClient::OnSampleRate(jack_nframes_t rate, void* arg)
{
  auto* self = static_cast<JackClient*>(arg);
  self->mSampleRate.store(rate, std::memory_order_release);
  self->Notice();
  return 0;
}

void JackClient::OnPortRegistration(jack_port_id_t, int registered, void* arg)
{
  auto* self = static_cast<JackClient*>(arg);
  if (registered == 0) self->mBreaks.fetch_add(1, std::memory_order_acq_rel);
  self->Notice();
}

void JackClient::OnPortConnect(jack_port_id_t, jack_port_id_t, int connected, void* arg)
{
  auto* self = static_cast<JackClient*>(arg);
  if (connected == 0) self->mBreaks.fetch_add(1, std::memory_order_acq_rel);
  self->Notice();
}

void JackClient::OnClientRegistration(const char*, int, void* arg)
{
  static_cast<JackClient*>(arg)->Notice();
}

int JackClient::OnProcess(jack_nframes_t nFrames, void* arg)
{
  auto* self = static_cast<JackClient*>(arg);
  self->mCycle.Enter();
  for (auto& stage : self->mParts)
    for (std::atomic<JackProcessPart*>& slot : stage)
      if (JackProcessPart* part = slot.load()) part->Process(nFrames);
  self->mCycle.Leave();
  return 0;
}

int JackClient::OnBufferSize(jack_nframes_t nFrames, void* arg)
{
  static_cast<JackClient*>(arg)->mBufferFrames.store(nFrames, std::memory_order_release);
  return 0;
}

void JackClient::OnInfoShutdown(jack_status_t, const char*, void* arg)
{
  static_cast<JackClient*>(arg)->MarkLost();
}

void JackClient::OnShutdown(void* arg)
{
  static_cast<JackClient*>(arg)->MarkLost();
}

void JackClient::MarkLost()
{
  if (mLost.load(std::memory_order_acquire)) return;
  mLostAt.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_release);
  mLost.store(true, std::memory_order_release);
}

void JackClient::KeepForNextAcquire(std::shared_ptr<JackClient> client)
{
  Registry& registry = TheRegistry();
  std::shared_ptr<JackClient> previous;
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    previous.swap(registry.kept);
    registry.kept = std::move(client);
  }
}

bool JackServerAnswers(const std::string& clientName)
{
  std::string error;
  const unsigned opened = JackClient::Opened();
  auto client = JackClient::Acquire(clientName, error);
  if (!client) return false;
  // Only a client opened for asking is kept; one that others hold stays theirs to let go.
  if (JackClient::Opened() != opened) JackClient::KeepForNextAcquire(std::move(client));
  return true;
}

} // namespace iplug
