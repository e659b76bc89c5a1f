#include "ServerProbe.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace iplug
{

namespace
{

std::string Env(const char* name)
{
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool Exists(const std::string& path)
{
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// The names in a folder; none when it cannot be read.
std::vector<std::string> Entries(const std::string& folder)
{
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str()))
  {
    while (const dirent* entry = ::readdir(dir))
    {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  return names;
}

bool EndsWith(const std::string& text, const std::string& tail)
{
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The user's configuration folder, as the XDG rules give it; empty without HOME and XDG_CONFIG_HOME.
std::string UserConfig(const ServerPlaces& p)
{
  if (!p.configHome.empty()) return p.configHome;
  return p.home.empty() ? "" : p.home + "/.config";
}

// Whether a file of PipeWire's configuration gives a remote.name anywhere outside a comment ("#" outside a
// string, in its loose JSON).
bool PipeWireConfigNamesRemote(const std::string& file)
{
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
  {
    bool quoted = false;
    size_t end = 0;
    for (; end < line.size() && (quoted || line[end] != '#'); ++end)
    {
      if (line[end] == '\\' && quoted)
        ++end;
      else if (line[end] == '"')
        quoted = !quoted;
    }
    if (line.substr(0, end).find("remote.name") != std::string::npos) return true;
  }
  return false;
}

// Whether a configuration PipeWire's libjack may read can name its remote: jack.conf (client.conf where that
// is missing) and their .conf.d folders, in every folder libpipewire looks in.
bool PipeWireConfigsMayNameRemote(const ServerPlaces& p)
{
  // Without HOME libpipewire takes the home folder from the user database, which is not read here.
  if (p.pipewireConfigElsewhere || p.home.empty()) return true;
  std::vector<std::string> folders = {p.root + "/etc/pipewire", p.root + "/usr/share/pipewire",
                                      p.home + "/.config/pipewire"};
  if (!p.pipewireConfigDir.empty()) folders.push_back(p.pipewireConfigDir);
  if (!p.configHome.empty()) folders.push_back(p.configHome + "/pipewire");
  for (const std::string& folder : folders)
    for (const char* config : {"jack.conf", "client.conf"})
    {
      const std::string file = folder + "/" + config;
      if (PipeWireConfigNamesRemote(file)) return true;
      for (const std::string& name : Entries(file + ".d"))
        if (EndsWith(name, ".conf") && PipeWireConfigNamesRemote(file + ".d/" + name)) return true;
    }
  return false;
}

bool PipeWireSocketMayAnswer(const ServerPlaces& p)
{
  if (p.pipewireRemote.empty() && PipeWireConfigsMayNameRemote(p)) return true;
  const std::string name = p.pipewireRemote.empty() ? "pipewire-0" : p.pipewireRemote;
  // Only a plain socket name or path is looked for; a list of names or an abstract socket's is not.
  if (name.find_first_of(" \t\n,[]{}\"'@") != std::string::npos) return true;
  if (name[0] == '/') return Exists(name);
  // PipeWire looks in the first of these folders that is set, then in the system-wide one.
  const std::string& dir = !p.pipewireRuntimeDir.empty() ? p.pipewireRuntimeDir
                           : !p.runtimeDir.empty()       ? p.runtimeDir
                                                         : p.userProfile;
  return (!dir.empty() && Exists(dir + "/" + name)) || Exists(p.root + "/run/pipewire/" + name);
}

// A socket path as libjack writes it into a socket address: cut to what fits, the server cutting it alike.
std::string SocketPath(const ServerPlaces& p, std::string path, size_t longest)
{
  if (path.size() > longest) path.resize(longest);
  return p.root + path;
}

bool JackdSocketExists(const ServerPlaces& p, const std::string& server)
{
  // Both keep their sockets in /dev/shm on Linux (jackd1 unless built otherwise; its libjack asks the jackd
  // on PATH), named after the server. jackd2's is named with the effective user id, slashes in the server
  // name made underscores, and without the id when it serves every user. jackd1's is in a folder of the
  // server below one of the real user id, or of every user. A longer path is cut to the 107 characters a
  // socket address holds (106 by jackd1), by the server and its clients alike.
  std::string flat = server;
  for (char& c : flat)
    if (c == '/' || c == '\\') c = '_';
  constexpr size_t kJackd2Longest = 107, kJackd1Longest = 106;
  for (const std::string& path :
       {SocketPath(p, "/dev/shm/jack_" + flat + "_" + std::to_string(p.euid) + "_0", kJackd2Longest),
        SocketPath(p, "/dev/shm/jack_" + flat + "_0", kJackd2Longest),
        SocketPath(p, "/dev/shm/jack-" + std::to_string(p.uid) + "/" + server + "/jack_0", kJackd1Longest),
        SocketPath(p, "/dev/shm/jack/" + server + "/jack_0", kJackd1Longest)})
    if (Exists(path)) return true;
  return false;
}

bool JackdSocketExists(const ServerPlaces& p)
{
  if (!p.jackServer.empty()) return JackdSocketExists(p, p.jackServer);
  // JACK_DEFAULT_SERVER set but empty names a server "" for both servers and their clients.
  return JackdSocketExists(p, "default") || JackdSocketExists(p, "");
}

// Whether a PULSE_SERVER value may name a server that answers: only a list of local sockets, none of them
// there, is a "no". Entries are separated by spaces and may begin with a "{machine id}".
bool PulseServerListMayAnswer(const ServerPlaces& p)
{
  std::istringstream entries(p.pulseServer);
  std::string entry;
  while (entries >> entry)
  {
    if (entry[0] == '{')
    {
      const size_t close = entry.find('}');
      if (close == std::string::npos) return true;
      entry.erase(0, close + 1);
    }
    if (entry.rfind("unix:", 0) == 0) entry.erase(0, 5);
    if (entry.empty() || entry[0] != '/' || Exists(entry)) return true;
  }
  return false;
}

// Whether a libpulse client configuration file names a server or has clients look beyond the local sockets.
bool PulseConfigLooksElsewhere(const std::string& file)
{
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
  {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == ';' || line[start] == '#') continue;
    for (const char* key :
         {"default-server", "auto-connect-localhost", "auto-connect-display", "daemon-binary"})
      if (line.compare(start, std::char_traits<char>::length(key), key) == 0) return true;
  }
  return false;
}

bool PulseConfigsLookElsewhere(const ServerPlaces& p)
{
  std::vector<std::string> folders = {p.root + "/etc/pulse"};
  if (!UserConfig(p).empty()) folders.push_back(UserConfig(p) + "/pulse");
  if (!p.home.empty()) folders.push_back(p.home + "/.pulse");
  for (const std::string& folder : folders)
  {
    if (PulseConfigLooksElsewhere(folder + "/client.conf")) return true;
    for (const std::string& name : Entries(folder + "/client.conf.d"))
      if (EndsWith(name, ".conf") && PulseConfigLooksElsewhere(folder + "/client.conf.d/" + name))
        return true;
  }
  return false;
}

} // namespace

ServerPlaces ServerPlaces::FromEnvironment()
{
  ServerPlaces p;
  p.uid = static_cast<unsigned>(::getuid());
  p.euid = static_cast<unsigned>(::geteuid());
  p.home = Env("HOME");
  p.configHome = Env("XDG_CONFIG_HOME");
  p.runtimeDir = Env("XDG_RUNTIME_DIR");
  p.jackServer = Env("JACK_DEFAULT_SERVER");
  p.pipewireRemote = Env("PIPEWIRE_REMOTE");
  p.pipewireRuntimeDir = Env("PIPEWIRE_RUNTIME_DIR");
  p.userProfile = Env("USERPROFILE");
  p.pipewireConfigDir = Env("PIPEWIRE_CONFIG_DIR");
  p.pipewireConfigElsewhere =
      std::getenv("PIPEWIRE_CONFIG_NAME") != nullptr || std::getenv("PIPEWIRE_CONFIG_PREFIX") != nullptr;
  p.pulseServer = Env("PULSE_SERVER");
  p.pulseRuntimePath = Env("PULSE_RUNTIME_PATH");
  p.pulseElsewhere = std::getenv("PULSE_CLIENTCONFIG") != nullptr || std::getenv("PULSE_BINARY") != nullptr;
  p.alsaConfigPath = std::getenv("ALSA_CONFIG_PATH") != nullptr;
  return p;
}

bool JackMayAnswer(const ServerPlaces& places)
{
  return JackdSocketExists(places) || PipeWireSocketMayAnswer(places);
}

bool PulseMayAnswer(const ServerPlaces& p)
{
  // A server named in the environment is the only one libpulse tries, and it starts none then.
  if (!p.pulseServer.empty()) return PulseServerListMayAnswer(p);
  if (p.pulseElsewhere || PulseConfigsLookElsewhere(p)) return true;
  // The user's socket: without either folder set, libpulse makes one of its own below the home folder.
  if (!p.pulseRuntimePath.empty())
  {
    if (Exists(p.pulseRuntimePath + "/native")) return true;
  }
  else if (p.runtimeDir.empty() || Exists(p.runtimeDir + "/pulse/native"))
    return true;
  if (Exists(p.root + "/var/run/pulse/native")) return true;
  // libpulse starts a daemon of its own where one is installed, except for root.
  return p.uid != 0 && Exists(p.root + "/usr/bin/pulseaudio");
}

bool AlsaMayAnswer(const ServerPlaces& p)
{
  for (const std::string& name : Entries(p.root + "/dev/snd"))
    if (name.rfind("pcmC", 0) == 0 && EndsWith(name, "p")) return true;
  // A configuration can make the default device a plug-in of a server, with no card at all.
  if (p.alsaConfigPath || Exists(p.root + "/etc/asound.conf") ||
      !Entries(p.root + "/etc/alsa/conf.d").empty())
    return true;
  if (!p.home.empty() && Exists(p.home + "/.asoundrc")) return true;
  return !UserConfig(p).empty() && Exists(UserConfig(p) + "/alsa/asoundrc");
}

bool SequencerExists(const ServerPlaces& places)
{
  return ::access((places.root + kSequencerDevice).c_str(), R_OK | W_OK) == 0;
}

bool DriverMayAnswer(const std::string& driver, const ServerPlaces& places)
{
  if (driver == "jack") return JackMayAnswer(places);
  if (driver == "pulse") return PulseMayAnswer(places);
  if (driver == "alsa") return AlsaMayAnswer(places);
  return true;
}

} // namespace iplug
