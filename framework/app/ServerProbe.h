// Cheap looks for the audio and MIDI systems the program can use: whether a server's socket or a device node
// is there at all. Asking the libraries themselves costs threads, shared memory, sockets and dozens of opened
// files; a watcher that asks twice a second while nothing runs looks here first. Only a certain "no" is
// given: anything that might answer in a way not looked for here (a remote server, an unusual setting) is a
// "maybe".
#pragma once

#include <string>

namespace iplug
{

// The environment's settings that name servers and their folders, and the root under which the machine's
// own folders are looked for ("" for the real ones; a scratch folder in tests).
struct ServerPlaces
{
  std::string root;
  unsigned uid = 0;               // the real user id: jackd1's libjack names its folder with it
  unsigned euid = 0;              // the effective one: jackd2's libjack names its socket with it
  std::string home;               // HOME
  std::string configHome;         // XDG_CONFIG_HOME
  std::string runtimeDir;         // XDG_RUNTIME_DIR
  std::string jackServer;         // JACK_DEFAULT_SERVER, empty where unset
  std::string pipewireRemote;     // PIPEWIRE_REMOTE
  std::string pipewireRuntimeDir; // PIPEWIRE_RUNTIME_DIR
  std::string userProfile;        // USERPROFILE, PipeWire's last choice of runtime folder
  std::string pipewireConfigDir;  // PIPEWIRE_CONFIG_DIR
  // PIPEWIRE_CONFIG_NAME or PIPEWIRE_CONFIG_PREFIX: a client configuration of any name, anywhere.
  bool pipewireConfigElsewhere = false;
  std::string pulseServer;      // PULSE_SERVER
  std::string pulseRuntimePath; // PULSE_RUNTIME_PATH
  // PULSE_CLIENTCONFIG or PULSE_BINARY: a client configuration or daemon elsewhere.
  bool pulseElsewhere = false;
  bool alsaConfigPath = false; // ALSA_CONFIG_PATH

  // This process's own. [any-thread]
  static ServerPlaces FromEnvironment();
};

// The ALSA sequencer's device node, below the root.
inline constexpr const char* kSequencerDevice = "/dev/snd/seq";

// False only when no JACK server can answer whichever libjack is loaded: no socket of the server name as
// jackd2 or jackd1 lay it out (per user or serving every user), and no PipeWire socket that PipeWire's
// libjack would connect to (a remote its configuration names is a "maybe"). [any-thread] Never blocks.
bool JackMayAnswer(const ServerPlaces& places);
// False only when no PulseAudio server (nor pipewire-pulse) can answer and none would be started by libpulse.
// [any-thread] Never blocks.
bool PulseMayAnswer(const ServerPlaces& places);
// False only when there is no sound card's playback node and no ALSA configuration that could lead the
// default device elsewhere. [any-thread] Never blocks.
bool AlsaMayAnswer(const ServerPlaces& places);
// Whether the ALSA sequencer's device can be opened. [any-thread] Never blocks.
bool SequencerExists(const ServerPlaces& places);
// The above by driver name ("jack", "pulse", "alsa"); true for any other. [any-thread] Never blocks.
bool DriverMayAnswer(const std::string& driver, const ServerPlaces& places);

} // namespace iplug
