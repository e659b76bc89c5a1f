// The JACK side of the device layer against a real JACK dummy server that each case starts and ends itself:
// one client for the stream and the MIDI ports, the process callback's parts, MIDI input and a server that
// goes away. Run by jack_layer.sh, which gives the servers a private name (and /dev/shm where it can).
#include "JackClient.h"
#include "JackDevices.h"

#include <gtest/gtest.h>
#include <jack/midiport.h>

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
  bool StartServer(int period = 256)
  {
    const std::string frames = std::to_string(period);
    mServer = fork();
    if (mServer == 0)
    {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execlp("jackd", "jackd", "--no-realtime", "-t", "5000", "-d", "dummy", "-r", "48000", "-p",
             frames.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Asked from another process: this one may hold a client of the server before.
    return mServer > 0 && std::system("timeout 15 jack_wait -w >/dev/null 2>&1") == 0;
  }

  void StopServer()
  {
    if (mServer <= 0) return;
    kill(mServer, SIGTERM);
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

#define START_SERVER_OR_SKIP(...)                                                                            \
  if (!StartServer(__VA_ARGS__)) GTEST_SKIP() << "no JACK dummy server could be started"

TEST_F(JackLayerFixture, TheStreamAndTheMidiPortsLiveOnOneClientThatTheirLastHolderCloses)
{
  START_SERVER_OR_SKIP();
  std::string error;
  auto driver = MakeJackAudioDriver(kName);
  const auto devices = driver->OutputDevices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].name, "system");
  EXPECT_EQ(devices[0].outputChannels, 2u);
  EXPECT_TRUE(devices[0].isDefaultOutput);
  EXPECT_EQ(devices[0].sampleRates, std::vector<unsigned>{48000});

  RecordingCallback callback;
  unsigned rate = 44100;
  unsigned frames = 512;
  ASSERT_TRUE(driver->OpenStream(0, 2, rate, frames, callback, error)) << error;
  EXPECT_EQ(rate, 48000u) << "the server's rate, whatever was asked";
  EXPECT_EQ(frames, 256u);
  ASSERT_TRUE(driver->StartStream(error)) << error;
  auto in = MakeJackMidiInput("another name", error);
  ASSERT_TRUE(in) << error;
  ASSERT_TRUE(in->Open("", kName, error)) << error;
  auto out = MakeJackMidiOutput(kName, kName + " out", error);
  ASSERT_TRUE(out) << error;
  EXPECT_FALSE(out->Open("nowhere", kName, error));
  EXPECT_EQ(error, "no MIDI destination named \"nowhere\"");

  auto client = JackClient::Acquire("a third name", error);
  ASSERT_TRUE(client);
  EXPECT_EQ(jack_get_client_name(client->Handle()), kName);
  const std::vector<std::string> expected = {kName + ":outport 0", kName + ":outport 1", kName + ":" + kName};
  EXPECT_EQ(OwnPorts(*client), expected) << "and no port is left of the output that found no destination";
  EXPECT_EQ(jack_port_connected_to(jack_port_by_name(client->Handle(), (kName + ":outport 1").c_str()),
                                   "system:playback_2"),
            1);
  EXPECT_TRUE(WaitUntil([&] { return callback.buffers.load() > 4; }, std::chrono::seconds(5)));
  EXPECT_TRUE(driver->IsStreamRunning());
  EXPECT_FALSE(driver->StreamLost());

  driver.reset();
  in.reset();
  out.reset();
  EXPECT_TRUE(OwnPorts(*client).empty()) << "every port goes with its owner";
  client.reset();
  auto fresh = JackClient::Acquire("fresh", error);
  ASSERT_TRUE(fresh) << error;
  EXPECT_STREQ(jack_get_client_name(fresh->Handle()), "fresh") << "the last holder closed the old client";
}

TEST_F(JackLayerFixture, LongPeriodsReachTheHostInPiecesItCanTake)
{
  struct Case
  {
    int period;
    int longest;
  };
  for (const Case& c : {Case{256, 256}, Case{2048, 1024}})
  {
    SCOPED_TRACE("period " + std::to_string(c.period));
    START_SERVER_OR_SKIP(c.period);
    RecordingCallback callback;
    unsigned frames = 0;
    auto driver = OpenOnSystem(callback, frames);
    ASSERT_TRUE(driver);
    std::string error;
    EXPECT_EQ(frames, static_cast<unsigned>(c.period));
    EXPECT_EQ(callback.buffers.load(), 0) << "nothing is rendered before the start";
    ASSERT_TRUE(driver->StartStream(error)) << error;
    EXPECT_TRUE(WaitUntil([&] { return callback.buffers.load() > 4; }, std::chrono::seconds(5)));
    EXPECT_EQ(callback.longest.load(), c.longest);
    driver.reset();
    StopServer();
  }
}

TEST_F(JackLayerFixture, PartsRunUntilRemovedAndNeverAfter)
{
  START_SERVER_OR_SKIP();
  std::string error;
  auto client = JackClient::Acquire(kName, error);
  ASSERT_TRUE(client) << error;
  CountingPart parts[5];
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(client->AddPart(parts[i]));
  EXPECT_FALSE(client->AddPart(parts[4])) << "the slots are full";
  ASSERT_TRUE(WaitUntil([&] { return parts[0].cycles.load() > 2; }, std::chrono::seconds(5)));
  client->RemovePart(parts[0]);
  const int after = parts[0].cycles.load();
  const int othersAfter = parts[1].cycles.load();
  ASSERT_TRUE(WaitUntil([&] { return parts[1].cycles.load() > othersAfter + 3; }, std::chrono::seconds(5)));
  EXPECT_EQ(parts[0].cycles.load(), after);
  EXPECT_TRUE(client->AddPart(parts[4])) << "a removed part's slot is free again";
  for (CountingPart& part : parts)
    client->RemovePart(part);
}

TEST_F(JackLayerFixture, MidiInputPassesMessagesButClockTimeCodeAndSensing)
{
  START_SERVER_OR_SKIP();
  std::string error;
  auto client = JackClient::Acquire(kName, error);
  ASSERT_TRUE(client) << error;
  MidiSourcePart source;
  source.port = client->RegisterPort("keys", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, error);
  ASSERT_NE(source.port, nullptr) << error;
  ASSERT_TRUE(client->AddPart(source));
  source.messages = {{0xF8}, {0x90, 60, 100}, {0xFE}, {0xF1, 0x10}, {0xF0, 0x7E, 0x01, 0xF7}, {0x80, 60, 0}};

  auto in = MakeJackMidiInput(kName, error);
  ASSERT_TRUE(in) << error;
  const std::vector<std::string> sources = in->Sources();
  EXPECT_TRUE(std::find(sources.begin(), sources.end(), kName + ":keys") == sources.end())
      << "the client's own ports are not offered";
  ASSERT_TRUE(in->Open("", kName, error)) << error;
  ASSERT_TRUE(client->Connect(kName + ":keys", kName + ":" + kName, error)) << error;
  Received received;
  in->SetHandler(&Received::Handler, &received);
  source.send = true;
  ASSERT_TRUE(WaitUntil([&] { return received.Count() >= 3; }, std::chrono::seconds(5)));
  in->CancelHandler();
  const std::vector<std::vector<unsigned char>> expected = {
      {0x90, 60, 100}, {0xF0, 0x7E, 0x01, 0xF7}, {0x80, 60, 0}};
  EXPECT_EQ(received.messages, expected);
  EXPECT_EQ(received.frames, (std::vector<int>{1, 4, 5})) << "each message keeps its frame in the period";

  source.send = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(received.Count(), expected.size()) << "nothing reaches a cancelled handler";
  client->RemovePart(source);
  client->UnregisterPort(source.port);
}

TEST_F(JackLayerFixture, AClientWhoseServerWentAwayIsLetGoBeforeAnotherIsMade)
{
  START_SERVER_OR_SKIP();
  RecordingCallback callback;
  unsigned frames = 256;
  auto driver = OpenOnSystem(callback, frames);
  ASSERT_TRUE(driver);
  std::string error;
  ASSERT_TRUE(driver->StartStream(error)) << error;
  auto in = MakeJackMidiInput(kName, error);
  ASSERT_TRUE(in) << error;
  ASSERT_TRUE(in->Open("", kName, error)) << error;

  StopServer();
  ASSERT_TRUE(WaitUntil([&] { return driver->StreamLost(); }, std::chrono::seconds(5)));
  EXPECT_FALSE(driver->IsStreamRunning());
  EXPECT_TRUE(driver->OutputDevices().empty());
  EXPECT_FALSE(JackServerAnswers(kName));
  EXPECT_FALSE(MakeJackMidiOutput(kName, "out", error));
  EXPECT_EQ(error, "the JACK server went away, and its client is not closed yet");

  ASSERT_TRUE(StartServer());
  EXPECT_FALSE(JackServerAnswers(kName)) << "not while the lost client is held";
  driver.reset();
  in.reset();
  // Closed on a thread of its own, once libjack's threads have had time to end.
  EXPECT_TRUE(WaitUntil([] { return JackServerAnswers(kName); }, std::chrono::seconds(5)));
  driver = OpenOnSystem(callback, frames);
  ASSERT_TRUE(driver);
  ASSERT_TRUE(driver->StartStream(error)) << error;
  const int before = callback.buffers.load();
  EXPECT_TRUE(WaitUntil([&] { return callback.buffers.load() > before + 4; }, std::chrono::seconds(5)));
}

} // namespace
