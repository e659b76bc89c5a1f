// The RtAudio driver on a real ALSA device: PulseAudio's ALSA plug-in over a private PipeWire, which
// rt_audio_driver.sh starts. ALSA's default control device goes through a relay this program makes at the
// path in VQ_CTL_RELAY, so that a case can have the control answer once more and then vanish, as a card does
// that is pulled out between RtAudio's count of the devices and its look at one.
#include "DeviceLayer.h"

#include <RtAudio.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace iplug;

namespace
{

int ConnectTo(const std::string& path)
{
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
  {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Passes each connection made to `path` on to the PulseAudio socket `target`, until told to take only one
// more: that one is still passed on, and the socket then stops listening, so that every later connection
// is refused.
class ControlRelay
{
public:
  ControlRelay(std::string path, std::string target) : mPath(std::move(path)), mTarget(std::move(target))
  {
    ::unlink(mPath.c_str());
    mListener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, mPath.c_str(), sizeof(addr.sun_path) - 1);
    mListening = ::bind(mListener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
                 ::listen(mListener, 8) == 0;
    mAccepter = std::thread([this] { Accept(); });
  }
  ~ControlRelay()
  {
    mStop = true;
    mAccepter.join();
    for (std::thread& t : mPipes)
      t.join();
    if (mListener >= 0) ::close(mListener);
    ::unlink(mPath.c_str());
  }

  bool Listening() const { return mListening; }
  void TakeOnlyOneMore() { mLast = true; }
  unsigned Connections() const { return mConnections; }

private:
  void Accept()
  {
    while (!mStop && mListener >= 0)
    {
      pollfd p = {mListener, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int client = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++mConnections;
      if (mLast)
      {
        ::close(mListener);
        mListener = -1;
      }
      const int server = ConnectTo(mTarget);
      if (server < 0)
      {
        ::close(client);
        continue;
      }
      mPipes.emplace_back([this, client, server] { Pipe(client, server); });
    }
  }

  void Pipe(int a, int b)
  {
    char buffer[65536];
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    while (!mStop)
    {
      if (::poll(p, 2, 20) <= 0) continue;
      bool ended = false;
      for (int i = 0; i < 2 && !ended; ++i)
      {
        if (p[i].revents == 0) continue;
        const ssize_t n = ::read(p[i].fd, buffer, sizeof(buffer));
        ended = n <= 0 || ::write(p[1 - i].fd, buffer, static_cast<size_t>(n)) != n;
      }
      if (ended) break;
    }
    ::close(a);
    ::close(b);
  }

  std::string mPath;
  std::string mTarget;
  int mListener = -1;
  bool mListening = false;
  std::atomic<bool> mStop{false};
  std::atomic<bool> mLast{false};
  std::atomic<unsigned> mConnections{0};
  std::thread mAccepter;
  std::vector<std::thread> mPipes; // [accepter thread], joined after it
};

class CountingCallback final : public AudioStreamCallback
{
public:
  void ProcessDeviceBuffer(double**, int, int) override { mBuffers.fetch_add(1, std::memory_order_relaxed); }
  unsigned Buffers() const { return mBuffers.load(std::memory_order_relaxed); }

private:
  std::atomic<unsigned> mBuffers{0};
};

bool BuffersFlow(const CountingCallback& callback)
{
  const unsigned before = callback.Buffers();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < deadline)
  {
    if (callback.Buffers() >= before + 3) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The kinds of error RtAudio raised through a stream's error callback.
std::mutex sErrorsMutex;
std::vector<RtAudioError::Type> sErrors;
void KeepError(RtAudioError::Type type, const std::string&)
{
  std::lock_guard<std::mutex> lock(sErrorsMutex);
  sErrors.push_back(type);
}

int CountFrames(void*, void*, unsigned, double, RtAudioStreamStatus, void*)
{
  return 0;
}

struct RtAudioDriverTest : testing::Test
{
  void SetUp() override
  {
    const char* relayPath = std::getenv("VQ_CTL_RELAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (relayPath == nullptr || runtime == nullptr) GTEST_SKIP() << "run by rt_audio_driver.sh";
    relay = std::make_unique<ControlRelay>(relayPath, std::string(runtime) + "/pulse/native");
    ASSERT_TRUE(relay->Listening());
  }

  std::unique_ptr<ControlRelay> relay;
};

} // namespace

TEST_F(RtAudioDriverTest, AListingThatFailsOnTheWayLeavesTheStreamPlaying)
{
  // What RtAudio itself does: on the object that plays, a device it cannot find where it counted one raises
  // an error that aborts the stream, since the stream's error callback is set.
  {
    RtAudio audio(RtAudio::LINUX_ALSA);
    ASSERT_GE(audio.getDeviceCount(), 1u);
    RtAudio::StreamParameters out;
    out.deviceId = 0;
    out.nChannels = 2;
    unsigned frames = 512;
    audio.openStream(&out, nullptr, RTAUDIO_FLOAT64, 48000, &frames, &CountFrames, nullptr, nullptr,
                     &KeepError);
    audio.startStream();
    ASSERT_TRUE(audio.isStreamRunning());
    const RtAudio::DeviceInfo info = audio.getDeviceInfo(99);
    EXPECT_FALSE(info.probed);
    EXPECT_FALSE(audio.isStreamRunning()) << "RtAudio no longer aborts a stream on a failed look";
    std::lock_guard<std::mutex> lock(sErrorsMutex);
    EXPECT_EQ(sErrors, std::vector<RtAudioError::Type>{RtAudioError::INVALID_USE});
  }

  // The driver lists on an object of its own: the control that answers the count and is gone at the look
  // leaves its stream as it was.
  const auto layer = MakeRtDeviceLayer("vq-test");
  std::string error;
  auto driver = layer->OpenDriver("alsa", "vq-test", error);
  ASSERT_TRUE(driver) << error;
  const std::vector<AudioDeviceInfo> devices = driver->OutputDevices();
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices.front().name.rfind("default", 0), 0u) << devices.front().name;
  CountingCallback callback;
  unsigned rate = 48000, frames = 512;
  ASSERT_TRUE(driver->OpenStream(devices.front().id, 2, rate, frames, callback, error)) << error;
  ASSERT_TRUE(driver->StartStream(error)) << error;
  ASSERT_TRUE(BuffersFlow(callback));

  const unsigned connections = relay->Connections();
  relay->TakeOnlyOneMore();
  const std::vector<AudioDeviceInfo> during = driver->OutputDevices();
  EXPECT_EQ(relay->Connections(), connections + 1) << "the control answered the count only";
  EXPECT_TRUE(during.empty());
  EXPECT_TRUE(driver->IsStreamRunning());
  EXPECT_FALSE(driver->StreamLost());
  EXPECT_TRUE(BuffersFlow(callback)) << "the stream stopped playing";
  driver->AbortStream();
  driver->CloseStream();
}

TEST_F(RtAudioDriverTest, PulseListingsOnTwoThreadsAtOnceEachFindTheSink)
{
  // RtAudio's PulseAudio back end keeps what it lists in variables of the process: the watcher's look for the
  // server and a listing of the window's must not mix their answers, nor have one's end stop the other's.
  const auto layer = MakeRtDeviceLayer("vq-test");
  constexpr int kListings = 60;
  std::atomic<int> good{0};
  std::atomic<int> done{0};
  std::vector<std::thread> listers;
  for (int t = 0; t < 2; ++t)
    listers.emplace_back(
        [&]
        {
          std::string error;
          for (int i = 0; i < kListings; ++i)
          {
            auto driver = layer->OpenDriver("pulse", "vq-test", error);
            const std::vector<AudioDeviceInfo> devices =
                driver ? driver->OutputDevices() : decltype(devices){};
            if (devices.size() == 1 && devices.front().outputChannels == 2) good.fetch_add(1);
          }
          done.fetch_add(1);
        });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (done.load() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (done.load() < 2)
  {
    ADD_FAILURE() << "a listing never ended";
    std::_Exit(1); // its thread cannot be joined
  }
  for (std::thread& t : listers)
    t.join();
  EXPECT_EQ(good.load(), 2 * kListings) << "listings that did not find the one sink";
}
