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

bool PipeWireSocketExists(const ServerPlaces& p)
{
  const std::string name = p.pipewireRemote.empty() ? "pipewire-0" : p.pipewireRemote;
  if (name[0] == '/') return Exists(name);
  // PipeWire looks in the first of these folders that is set, then in the system-wide one.
  const std::string& dir = !p.pipewireRuntimeDir.empty() ? p.pipewireRuntimeDir
                           : !p.runtimeDir.empty()       ? p.runtimeDir
                                                         : p.userProfile;
  return (!dir.empty() && Exists(dir + "/" + name)) || Exists(p.root + "/run/pipewire/" + name);
}

bool JackdSocketExists(const ServerPlaces& p)
{
  // jackd names its request socket after the server, with slashes made underscores, and the user's id unless
  // it serves every user ("promiscuous"); libjack 2 keeps it in /dev/shm on Linux.
  std::string server = p.jackServer.empty() ? "default" : p.jackServer;
  for (char& c : server)
    if (c == '/' || c == '\\') c = '_';
  const std::string stem = p.root + "/dev/shm/jack_" + server + "_";
  return Exists(stem + std::to_string(p.uid) + "_0") || Exists(stem + "0");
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
  p.home = Env("HOME");
  p.configHome = Env("XDG_CONFIG_HOME");
  p.runtimeDir = Env("XDG_RUNTIME_DIR");
  p.jackServer = Env("JACK_DEFAULT_SERVER");
  p.pipewireRemote = Env("PIPEWIRE_REMOTE");
  p.pipewireRuntimeDir = Env("PIPEWIRE_RUNTIME_DIR");
  p.userProfile = Env("USERPROFILE");
  p.pulseServer = Env("PULSE_SERVER");
  p.pulseRuntimePath = Env("PULSE_RUNTIME_PATH");
  p.pulseElsewhere = std::getenv("PULSE_CLIENTCONFIG") != nullptr || std::getenv("PULSE_BINARY") != nullptr;
  p.alsaConfigPath = std::getenv("ALSA_CONFIG_PATH") != nullptr;
  return p;
}

bool JackMayAnswer(const ServerPlaces& places)
{
  return JackdSocketExists(places) || PipeWireSocketExists(places);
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
