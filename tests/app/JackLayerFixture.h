// A JACK dummy server that each case starts and ends itself, and small parts and callbacks for the device
// layer's tests against it. Run by jack_layer.sh, which gives the servers a private name (and /dev/shm where
// it can).
#pragma once

#include "DeviceLayer.h"
#include "JackClient.h"
#include "JackDevices.h"

#include <gtest/gtest.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace iplug;

namespace
{

const std::string kName = "vqlayer";

template <typename Condition> bool WaitUntil(Condition condition, std::chrono::milliseconds limit)
{
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition())
  {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Counts its cycles.
class CountingPart final : public JackProcessPart
{
public:
  std::atomic<int> cycles{0};
  void Process(jack_nframes_t) override { cycles.fetch_add(1); }
};

// Writes `messages` into a MIDI output port of the client once, at the next cycle.
class MidiSourcePart final : public JackProcessPart
{
public:
  jack_port_t* port = nullptr;
  std::vector<std::vector<unsigned char>> messages;
  std::atomic<bool> send{false};
  void Process(jack_nframes_t nFrames) override
  {
    void* buffer = jack_port_get_buffer(port, nFrames);
    jack_midi_clear_buffer(buffer);
    if (!send.exchange(false)) return;
    jack_nframes_t time = 0;
    for (const auto& message : messages)
      jack_midi_event_write(buffer, time++, message.data(), message.size());
  }
};

class RecordingCallback final : public AudioStreamCallback
{
public:
  std::atomic<int> buffers{0};
  std::atomic<int> longest{0};
  void ProcessDeviceBuffer(double** outputs, int nChannels, int nFrames) override
  {
    for (int ch = 0; ch < nChannels; ++ch)
      for (int i = 0; i < nFrames; ++i)
        outputs[ch][i] = 0.25;
    if (nFrames > longest.load()) longest.store(nFrames);
    buffers.fetch_add(1);
  }
};

struct Received
{
  std::mutex mutex;
  std::vector<std::vector<unsigned char>> messages;
  std::vector<int> frames;
  static void Handler(void* user, const unsigned char* bytes, size_t size, int frame)
  {
    auto* self = static_cast<Received*>(user);
    std::lock_guard<std::mutex> lock(self->mutex); // a test's handler; the program's only queues
    self->messages.emplace_back(bytes, bytes + size);
    self->frames.push_back(frame);
  }
  size_t Count()
  {
    std::lock_guard<std::mutex> lock(mutex);
    return messages.size();
  }
};

class JackLayerFixture : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    if (std::getenv("JACK_DEFAULT_SERVER") == nullptr)
      setenv("JACK_DEFAULT_SERVER", ("vq-layer-" + std::to_string(getpid())).c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
  }

  void TearDown() override { StopServer(); }

  // Starts a dummy server with `period` frames and waits until it answers; false without jackd or jack_wait.
  // `selfConnect` is jackd's -a mode: ' ' lets clients connect their own ports, "A" refuses every such
  // connection.
  bool StartServer(int period = 256, const char* selfConnect = " ")
  {
    const std::string frames = std::to_string(period);
    mServer = Spawn({"jackd", "--no-realtime", "-t", "5000", "-a", selfConnect, "-d", "dummy", "-r", "48000",
                     "-p", frames});
    // Asked from another process: this one may hold a client of the server before.
    return mServer > 0 && std::system("timeout 15 jack_wait -w >/dev/null 2>&1") == 0;
  }

  // Starts `args` with its output thrown away, ended with this process at the latest.
  static pid_t Spawn(std::vector<std::string> args)
  {
    const pid_t child = fork();
    if (child == 0)
    {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      std::vector<char*> argv;
      for (std::string& arg : args)
        argv.push_back(arg.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    return child;
  }

  // The test client beside this program (jack_test_client.cpp), started with `args`.
  static pid_t SpawnTestClient(std::vector<std::string> args)
  {
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string path = length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string();
    path = path.substr(0, path.rfind('/') + 1) + "vq_jack_test_client";
    args.insert(args.begin(), path);
    return Spawn(std::move(args));
  }

  static void Stop(pid_t& child)
  {
    if (child <= 0) return;
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    child = -1;
  }

  // Whether jack_lsp, from another process, lists `port`, or `port` connected to `other`.
  static bool Listed(const std::string& port)
  {
    return std::system(("timeout 5 jack_lsp 2>/dev/null | grep -qxF '" + port + "'").c_str()) == 0;
  }
  static bool ListedConnected(const std::string& port, const std::string& other)
  {
    return std::system(
               ("timeout 5 jack_lsp -c '" + port + "' 2>/dev/null | grep -qxF '   " + other + "'").c_str()) ==
           0;
  }

  // `signal` SIGKILL: the server ends without a word to its clients.
  void StopServer(int signal = SIGTERM)
  {
    if (mServer <= 0) return;
    kill(mServer, signal);
    waitpid(mServer, nullptr, 0);
    mServer = -1;
  }

  // A driver with a stream open on "system", not started yet; null, with a failure, when it cannot open one.
  static std::unique_ptr<AudioDriver> OpenOnSystem(RecordingCallback& callback, unsigned& frames)
  {
    auto driver = MakeJackAudioDriver(kName);
    if (driver->OutputDevices().size() != 1)
    {
      ADD_FAILURE() << "the dummy server does not offer one device";
      return nullptr;
    }
    std::string error;
    unsigned rate = 48000;
    if (driver->OpenStream(0, 2, rate, frames, callback, error)) return driver;
    ADD_FAILURE() << error;
    return nullptr;
  }

  // The same, started; null, with a failure, when it does not start.
  static std::unique_ptr<AudioDriver> PlayingOnSystem(RecordingCallback& callback)
  {
    unsigned frames = 256;
    auto driver = OpenOnSystem(callback, frames);
    std::string error;
    if (!driver || driver->StartStream(error)) return driver;
    ADD_FAILURE() << error;
    return nullptr;
  }

  static std::vector<std::string> OwnPorts(JackClient& client, unsigned long flags = 0)
  {
    std::vector<std::string> names;
    const std::string own = std::string(jack_get_client_name(client.Handle())) + ":";
    if (const char** ports = jack_get_ports(client.Handle(), nullptr, nullptr, flags))
    {
      for (const char** port = ports; *port != nullptr; ++port)
        if (std::string(*port).rfind(own, 0) == 0) names.emplace_back(*port);
      jack_free(ports);
    }
    return names;
  }

  pid_t mServer = -1;
};

} // namespace

#define START_SERVER_OR_SKIP(...)                                                                            \
  if (!StartServer(__VA_ARGS__)) GTEST_SKIP() << "no JACK dummy server could be started"
