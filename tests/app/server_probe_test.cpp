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

// One file or folder that Lay creates below the scratch root before a case runs.
struct File
{
  std::string path; // below the scratch root; a trailing slash makes a folder
  // What Lay writes into the file; the empty default gives an empty file, and a folder entry
  // ignores it.
  const char* text = "";
};

// One row of kCases: the tree and environment to set up, and the answers expected from the four
// probe functions.
struct ProbeCase
{
  // Case name that SCOPED_TRACE attaches to any failure in that row.
  const char* what;
  // Laid fresh for each case, so no file is left over from an earlier row.
  std::vector<File> files;
  // Sets the environment's values; "@/" in a value stands for the scratch root's "/".
  std::function<void(ServerPlaces&)> environment;
  // Expected results of JackMayAnswer, PulseMayAnswer, AlsaMayAnswer and SequencerExists, in that
  // order; the first three are also expected from DriverMayAnswer for "jack", "pulse" and "alsa".
  bool jack, pulse, alsa, sequencer;
};

// Environment for rows that keep Session's values unchanged.
void None(ServerPlaces&) {}

// The user's session of the cases: uid 1000, home and runtime folders below the root.
ServerPlaces Session(const std::string& root)
{
  // Every field that Session does not set keeps ServerPlaces' own default, so a row changes only
  // what its environment lambda assigns.
  ServerPlaces p;
  p.root = root;
  // uid and euid start equal, so a set-uid row only needs to set euid to 0 to make them differ.
  p.uid = 1000;
  p.euid = 1000;
  // Already rooted here, which is why home and runtimeDir are missing from the fields the test
  // passes through Rooted; "home/..." and "run/user/..." entries in the rows land in these two
  // folders.
  p.home = root + "/home";
  p.runtimeDir = root + "/run/user";
  return p;
}

// Replaces the "@" of each "@/" with root. For example, with root "/tmp/vq-probe-ab12" the value
// "unix:@/gone {machine}@/gone-too" becomes "unix:/tmp/vq-probe-ab12/gone
// {machine}/tmp/vq-probe-ab12/gone-too"; an empty or "@"-free value comes back unchanged.
std::string Rooted(const std::string& value, const std::string& root)
{
  std::string out = value;
  // After a replacement the search resumes at the "/" that followed the "@", which is just past
  // the inserted root, so an "@/" inside the root itself is never replaced again.
  for (size_t at = out.find("@/"); at != std::string::npos; at = out.find("@/", at + root.size()))
    out.replace(at, 1, root);
  return out;
}

// A server name too long for a socket address with jackd's folders and the user id around it.
const std::string kLongServer = "studio-" + std::string(100, '9');

// Every row runs in turn inside one test, on a tree that Lay rebuilds, with a fresh Session for
// each row.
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
    {"jackd1's socket for the default server",
     {{"dev/shm/jack-1000/default/jack_0"}},
     None,
     true,
     false,
     false,
     false},
    {"jackd1's socket of another user",
     {{"dev/shm/jack-0/default/jack_0"}},
     None,
     false,
     false,
     false,
     false},
    {"jackd1 serving every user", {{"dev/shm/jack/default/jack_0"}}, None, true, false, false, false},
    {"a named jackd1 server's socket, the slash kept",
     {{"dev/shm/jack-1000/vq/lab/jack_0"}},
     [](ServerPlaces& p) { p.jackServer = "vq/lab"; },
     true,
     false,
     false,
     false},
    {"a server named by a JACK_DEFAULT_SERVER set but empty",
     {{"dev/shm/jack__1000_0"}},
     None,
     true,
     false,
     false,
     false},
    {"jackd1's server named by a JACK_DEFAULT_SERVER set but empty",
     {{"dev/shm/jack-1000/jack_0"}},
     None,
     true,
     false,
     false,
     false},
    {"what a stopped jackd1 leaves, and another server's socket",
     {{"dev/shm/jack-1000/default/"},
      {"dev/shm/jack-1000/other/jack_0"},
      {"dev/shm/jack-1000/default/jack_1"}},
     None,
     false,
     false,
     false,
     false},
    // A program run set-uid: jackd2's libjack takes the effective user id, jackd1's the real one.
    {"jackd2's socket of the effective user",
     {{"dev/shm/jack_default_0_0"}},
     [](ServerPlaces& p) { p.euid = 0; },
     true,
     false,
     false,
     false},
    {"jackd2's socket of the real user when it is not the effective one",
     {{"dev/shm/jack_default_1000_0"}},
     [](ServerPlaces& p) { p.euid = 0; },
     false,
     false,
     false,
     false},
    {"jackd1's socket of the real user when it is not the effective one",
     {{"dev/shm/jack-1000/default/jack_0"}},
     [](ServerPlaces& p) { p.euid = 0; },
     true,
     false,
     false,
     false},
    {"jackd1's socket of the effective user when it is not the real one",
     {{"dev/shm/jack-0/default/jack_0"}},
     [](ServerPlaces& p) { p.euid = 0; },
     false,
     false,
     false,
     false},
    // A socket address holds 107 characters (jackd1 fills 106): libjack and the server cut a longer path
    // alike. "/dev/shm/jack_studio-" and "/dev/shm/jack-1000/studio-" are 21 and 26 of them.
    {"jackd2's socket of a server with a long name, cut as libjack cuts it",
     {{"dev/shm/jack_studio-" + std::string(107 - 21, '9')}},
     [](ServerPlaces& p) { p.jackServer = kLongServer; },
     true,
     false,
     false,
     false},
    {"jackd1's socket of a server with a long name, cut as libjack cuts it",
     {{"dev/shm/jack-1000/studio-" + std::string(106 - 26, '9')}},
     [](ServerPlaces& p) { p.jackServer = kLongServer; },
     true,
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
    {"a PipeWire remote named in the user's JACK configuration",
     {{"home/.config/pipewire/jack.conf", "jack.properties = {\n  remote.name = \"pw-studio\"\n}\n"}},
     None,
     true,
     false,
     false,
     false},
    {"a PipeWire remote named in a drop-in of the system's",
     {{"etc/pipewire/jack.conf.d/10-remote.conf", "context.properties = { remote.name = pipewire-1 }\n"}},
     None,
     true,
     false,
     false,
     false},
    {"a PipeWire remote named in the client configuration, read where jack.conf is missing",
     {{"usr/share/pipewire/client.conf", "context.properties = {\n    remote.name = pipewire-1\n}\n"}},
     None,
     true,
     false,
     false,
     false},
    {"a PipeWire remote named after a string holding a hash",
     {{"usr/share/pipewire/jack.conf",
       "jack.properties = { node.description = \"kit #1\" remote.name = pw-1 }\n"}},
     None,
     true,
     false,
     false,
     false},
    {"PipeWire's configurations naming a remote only in comments",
     {{"usr/share/pipewire/jack.conf",
       "#remote.name = pw-1\njack.properties = {\n  #remote.name = pw-1\n}\n"},
      {"home/.config/pipewire/jack.conf.d/50-x.conf", "context.properties = { } # remote.name = pw-1\n"},
      {"etc/pipewire/jack.conf.d/remote.name.txt", "remote.name = pw-1\n"}},
     None,
     false,
     false,
     false,
     false},
    {"a PipeWire remote in the environment, over one in a configuration",
     {{"home/.config/pipewire/jack.conf", "jack.properties = { remote.name = pw-studio }\n"}},
     [](ServerPlaces& p) { p.pipewireRemote = "pipewire-1"; },
     false,
     false,
     false,
     false},
    {"a PipeWire remote named in a configuration folder of the environment",
     {{"pwconf/jack.conf", "jack.properties = { remote.name = pw-studio }\n"}},
     [](ServerPlaces& p) { p.pipewireConfigDir = "@/pwconf"; },
     true,
     false,
     false,
     false},
    {"a PipeWire configuration of another name",
     {},
     [](ServerPlaces& p) { p.pipewireConfigElsewhere = true; },
     true,
     false,
     false,
     false},
    {"no home folder: PipeWire's user configuration is not known",
     {},
     [](ServerPlaces& p) { p.home.clear(); },
     true,
     false,
     false,
     false},
    {"a list of PipeWire remotes",
     {},
     [](ServerPlaces& p) { p.pipewireRemote = "[ pipewire-0-manager, pipewire-0 ]"; },
     true,
     false,
     false,
     false},
    {"an abstract PipeWire socket",
     {},
     [](ServerPlaces& p) { p.pipewireRemote = "@pipewire-0"; },
     true,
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

// Gives each test its own scratch root under /tmp and removes it afterwards.
class ServerProbeTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // mkdtemp rewrites the XXXXXX in place, so the pattern has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/vq-probe-XXXXXX";
    // On failure mkdtemp returns null; the fatal assertion then ends SetUp before mRoot is set.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    mRoot = pattern;
  }
  // Removes whatever the last case laid, together with the root itself.
  void TearDown() override { fs::remove_all(mRoot); }

  void Lay(const std::vector<File>& files)
  {
    // Wiping and recreating the root between cases keeps one row's files from making a later row
    // answer yes.
    fs::remove_all(mRoot);
    fs::create_directories(mRoot);
    for (const File& f : files)
    {
      const fs::path path = fs::path(mRoot) / f.path;
      // A path ending in "/" has an empty filename, as in "dev/shm/jack_db-1000/", so only the
      // folder is made.
      if (path.filename().empty())
      {
        fs::create_directories(path);
        continue;
      }
      // Parents are created first so deep entries such as "dev/shm/jack-1000/default/jack_0" can
      // be written in one step.
      fs::create_directories(path.parent_path());
      // The temporary ofstream creates or truncates the file, writes the text and closes when the
      // statement ends.
      std::ofstream(path) << f.text;
    }
  }

  std::string mRoot;
};

} // namespace

// Each row checks both the probe functions and DriverMayAnswer, so a "no" from either path is
// tested against the same tree.
TEST_F(ServerProbeTest, AnswersNoOnlyWhereNothingCanAnswer)
{
  for (const ProbeCase& c : kCases)
  {
    SCOPED_TRACE(c.what);
    Lay(c.files);
    ServerPlaces places = Session(mRoot);
    // Runs after Session so a row's assignments override the session defaults.
    c.environment(places);
    // Maps "@/" to the scratch root in the six string fields a row may set; this has to follow
    // c.environment, otherwise values set by the row would keep their "@/".
    for (std::string* value : {&places.jackServer, &places.pipewireRemote, &places.pipewireRuntimeDir,
                               &places.pipewireConfigDir, &places.pulseServer, &places.pulseRuntimePath})
      *value = Rooted(*value, mRoot);
    EXPECT_EQ(JackMayAnswer(places), c.jack);
    EXPECT_EQ(PulseMayAnswer(places), c.pulse);
    EXPECT_EQ(AlsaMayAnswer(places), c.alsa);
    EXPECT_EQ(SequencerExists(places), c.sequencer);
    // DriverMayAnswer by name must agree with the matching probe function in every row.
    EXPECT_EQ(DriverMayAnswer("jack", places), c.jack);
    EXPECT_EQ(DriverMayAnswer("pulse", places), c.pulse);
    EXPECT_EQ(DriverMayAnswer("alsa", places), c.alsa);
  }
}

// Checks that FromEnvironment copies these variables into ServerPlaces and fills root, uid and
// euid from the running process.
TEST_F(ServerProbeTest, ReadsTheEnvironment)
{
  ::setenv("JACK_DEFAULT_SERVER", "vqlab", 1);
  ::setenv("PULSE_SERVER", "tcp:studio", 1);
  ::unsetenv("PIPEWIRE_REMOTE");
  ::setenv("XDG_RUNTIME_DIR", mRoot.c_str(), 1);
  ::setenv("PIPEWIRE_CONFIG_DIR", mRoot.c_str(), 1);
  ::setenv("PIPEWIRE_CONFIG_NAME", "studio.conf", 1);
  // Only the two PipeWire configuration variables are unset after the read; the others stay set
  // for the rest of the process.
  const ServerPlaces places = ServerPlaces::FromEnvironment();
  ::unsetenv("PIPEWIRE_CONFIG_DIR");
  ::unsetenv("PIPEWIRE_CONFIG_NAME");
  EXPECT_EQ(places.jackServer, "vqlab");
  EXPECT_EQ(places.pulseServer, "tcp:studio");
  // With PIPEWIRE_REMOTE unset, the remote is expected to be empty.
  EXPECT_EQ(places.pipewireRemote, "");
  EXPECT_EQ(places.runtimeDir, mRoot);
  // An empty root means the probes look at the machine's own folders and not at a scratch tree.
  EXPECT_EQ(places.root, "");
  EXPECT_EQ(places.uid, static_cast<unsigned>(::getuid()));
  EXPECT_EQ(places.euid, static_cast<unsigned>(::geteuid()));
  EXPECT_EQ(places.pipewireConfigDir, mRoot);
  // Expected to be true because PIPEWIRE_CONFIG_NAME was set to "studio.conf".
  EXPECT_TRUE(places.pipewireConfigElsewhere);
}
