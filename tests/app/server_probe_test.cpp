// The cheap look for servers and devices, on a scratch tree laid out as the machine's folders: a case gives
// the files there and the environment, and says which systems may answer. Every "no" here is one that lets
// the device watcher skip the libraries, so a missed server would never be joined.
#include "ServerProbe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace iplug;
namespace fs = std::filesystem;

namespace
{

struct File
{
  const char* path; // below the scratch root; a trailing slash makes a folder
  const char* text = "";
};

struct ProbeCase
{
  const char* what;
  std::vector<File> files;
  // Sets the environment's values; "@" at the start of a value stands for the scratch root.
  std::function<void(ServerPlaces&)> environment;
  bool jack, pulse, alsa, sequencer;
};

void None(ServerPlaces&) {}

// The user's session of the cases: uid 1000, home and runtime folders below the root.
ServerPlaces Session(const std::string& root)
{
  ServerPlaces p;
  p.root = root;
  p.uid = 1000;
  p.home = root + "/home";
  p.runtimeDir = root + "/run/user";
  return p;
}

std::string Rooted(const std::string& value, const std::string& root)
{
  std::string out = value;
  for (size_t at = out.find('@'); at != std::string::npos; at = out.find('@', at + root.size()))
    out.replace(at, 1, root);
  return out;
}

const ProbeCase kCases[] = {
    {"nothing at all", {}, None, false, false, false, false},
    {"jackd's socket for the default server",
     {{"dev/shm/jack_default_1000_0"}},
     None,
     true,
     false,
     false,
     false},
    {"jackd's socket of another user", {{"dev/shm/jack_default_0_0"}}, None, false, false, false, false},
    {"jackd serving every user", {{"dev/shm/jack_default_0"}}, None, true, false, false, false},
    {"a named server's socket",
     {{"dev/shm/jack_vq_lab_1000_0"}},
     [](ServerPlaces& p) { p.jackServer = "vq/lab"; },
     true,
     false,
     false,
     false},
    {"the default server's socket while another is named",
     {{"dev/shm/jack_default_1000_0"}},
     [](ServerPlaces& p) { p.jackServer = "vqlab"; },
     false,
     false,
     false,
     false},
    {"what a killed jackd leaves besides its socket",
     {{"dev/shm/jack-shm-registry"}, {"dev/shm/jack_db-1000/"}, {"dev/shm/jack_sem.1000_default_system"}},
     None,
     false,
     false,
     false,
     false},
    {"PipeWire in the runtime folder, without its Pulse server",
     {{"run/user/pipewire-0"}},
     None,
     true,
     false,
     false,
     false},
    {"PipeWire's system-wide socket", {{"run/pipewire/pipewire-0"}}, None, true, false, false, false},
    {"PipeWire is looked for only in its own runtime folder once that is set",
     {{"run/user/pipewire-0"}},
     [](ServerPlaces& p) { p.pipewireRuntimeDir = "@/elsewhere"; },
     false,
     false,
     false,
     false},
    {"a PipeWire remote by path",
     {{"sockets/pw"}},
     [](ServerPlaces& p) { p.pipewireRemote = "@/sockets/pw"; },
     true,
     false,
     false,
     false},
    {"a PipeWire remote by a name that is not there",
     {{"run/user/pipewire-0"}},
     [](ServerPlaces& p) { p.pipewireRemote = "pipewire-1"; },
     false,
     false,
     false,
     false},
    {"pipewire-pulse or PulseAudio in the runtime folder",
     {{"run/user/pulse/native"}},
     None,
     false,
     true,
     false,
     false},
    {"a Pulse runtime path set elsewhere",
     {{"run/user/pulse/native"}},
     [](ServerPlaces& p) { p.pulseRuntimePath = "@/pulse-elsewhere"; },
     false,
     false,
     false,
     false},
    {"no runtime folder: libpulse's own below the home folder",
     {},
     [](ServerPlaces& p) { p.runtimeDir.clear(); },
     false,
     true,
     false,
     false},
    {"the system-wide Pulse server", {{"var/run/pulse/native"}}, None, false, true, false, false},
    {"a Pulse daemon libpulse would start", {{"usr/bin/pulseaudio"}}, None, false, true, false, false},
    {"a Pulse daemon libpulse does not start for root",
     {{"usr/bin/pulseaudio"}},
     [](ServerPlaces& p) { p.uid = 0; },
     false,
     false,
     false,
     false},
    {"a remote Pulse server",
     {},
     [](ServerPlaces& p) { p.pulseServer = "tcp:studio.local"; },
     false,
     true,
     false,
     false},
    {"Pulse servers named by local sockets that are not there",
     {{"run/user/pulse/native"}},
     [](ServerPlaces& p) { p.pulseServer = "unix:@/gone {machine}@/gone-too"; },
     false,
     false,
     false,
     false},
    {"a Pulse server named by a local socket of one machine",
     {{"sockets/native"}},
     [](ServerPlaces& p) { p.pulseServer = "@/gone {machine}unix:@/sockets/native"; },
     false,
     true,
     false,
     false},
    {"a client configuration naming a server",
     {{"etc/pulse/client.conf", "; default-server =\n  default-server = tcp:studio\n"}},
     None,
     false,
     true,
     false,
     false},
    {"a client configuration with the defaults only",
     {{"etc/pulse/client.conf", "; default-server =\n# auto-connect-localhost = no\nautospawn = yes\n"}},
     None,
     false,
     false,
     false,
     false},
    {"the user's client configuration looking at localhost",
     {{"home/.config/pulse/client.conf.d/50-tcp.conf", "auto-connect-localhost = yes\n"}},
     None,
     false,
     true,
     false,
     false},
    {"a sound card's playback device",
     {{"dev/snd/pcmC0D0p"}, {"dev/snd/controlC0"}},
     None,
     false,
     false,
     true,
     false},
    {"a sound card that only records",
     {{"dev/snd/pcmC0D0c"}, {"dev/snd/controlC0"}},
     None,
     false,
     false,
     false,
     false},
    {"the ALSA sequencer alone", {{"dev/snd/seq"}, {"dev/snd/timer"}}, None, false, false, false, true},
    {"an ALSA configuration of the system", {{"etc/asound.conf"}}, None, false, false, true, false},
    {"an ALSA plug-in's configuration",
     {{"etc/alsa/conf.d/99-pipewire-default.conf"}},
     None,
     false,
     false,
     true,
     false},
    {"the user's ALSA configuration", {{"home/.asoundrc"}}, None, false, false, true, false},
    {"an ALSA configuration path",
     {},
     [](ServerPlaces& p) { p.alsaConfigPath = true; },
     false,
     false,
     true,
     false},
};

class ServerProbeTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/vq-probe-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    mRoot = pattern;
  }
  void TearDown() override { fs::remove_all(mRoot); }

  void Lay(const std::vector<File>& files)
  {
    fs::remove_all(mRoot);
    fs::create_directories(mRoot);
    for (const File& f : files)
    {
      const fs::path path = fs::path(mRoot) / f.path;
      if (path.filename().empty())
      {
        fs::create_directories(path);
        continue;
      }
      fs::create_directories(path.parent_path());
      std::ofstream(path) << f.text;
    }
  }

  std::string mRoot;
};

} // namespace

TEST_F(ServerProbeTest, AnswersNoOnlyWhereNothingCanAnswer)
{
  for (const ProbeCase& c : kCases)
  {
    SCOPED_TRACE(c.what);
    Lay(c.files);
    ServerPlaces places = Session(mRoot);
    c.environment(places);
    for (std::string* value : {&places.jackServer, &places.pipewireRemote, &places.pipewireRuntimeDir,
                               &places.pulseServer, &places.pulseRuntimePath})
      *value = Rooted(*value, mRoot);
    EXPECT_EQ(JackMayAnswer(places), c.jack);
    EXPECT_EQ(PulseMayAnswer(places), c.pulse);
    EXPECT_EQ(AlsaMayAnswer(places), c.alsa);
    EXPECT_EQ(SequencerExists(places), c.sequencer);
    EXPECT_EQ(DriverMayAnswer("jack", places), c.jack);
    EXPECT_EQ(DriverMayAnswer("pulse", places), c.pulse);
    EXPECT_EQ(DriverMayAnswer("alsa", places), c.alsa);
  }
}

TEST_F(ServerProbeTest, ReadsTheEnvironment)
{
  ::setenv("JACK_DEFAULT_SERVER", "vqlab", 1);
  ::setenv("PULSE_SERVER", "tcp:studio", 1);
  ::unsetenv("PIPEWIRE_REMOTE");
  ::setenv("XDG_RUNTIME_DIR", mRoot.c_str(), 1);
  const ServerPlaces places = ServerPlaces::FromEnvironment();
  EXPECT_EQ(places.jackServer, "vqlab");
  EXPECT_EQ(places.pulseServer, "tcp:studio");
  EXPECT_EQ(places.pipewireRemote, "");
  EXPECT_EQ(places.runtimeDir, mRoot);
  EXPECT_EQ(places.root, "");
  EXPECT_EQ(places.uid, static_cast<unsigned>(::getuid()));
}
