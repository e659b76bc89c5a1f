// A small JACK client for the tests: a device (audio inputs that swallow what they get) or a MIDI source (one
// note a quarter of a second), that closes itself and opens again at once on SIGUSR1, as a device re-made by
// its server or a sequencer restarted does, and can list its ports a while before it becomes active.
// Usage: vq_jack_test_client NAME audio-in CHANNELS [INACTIVE_MS]
//        vq_jack_test_client NAME midi-out [INACTIVE_MS]
// Ports: NAME:playback_1.. for audio-in, NAME:out for midi-out. Ends on SIGTERM or SIGINT.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

std::atomic<bool> gReopen{false};
std::atomic<bool> gStop{false};

struct Client
{
  jack_client_t* handle = nullptr;
  std::vector<jack_port_t*> ports;
  bool midi = false;
  jack_nframes_t untilNote = 0;
  bool noteOn = false;
};

int Process(jack_nframes_t nFrames, void* arg)
{
  auto* self = static_cast<Client*>(arg);
  if (!self->midi) return 0;
  void* buffer = jack_port_get_buffer(self->ports[0], nFrames);
  jack_midi_clear_buffer(buffer);
  if (self->untilNote >= nFrames)
  {
    self->untilNote -= nFrames;
    return 0;
  }
  self->noteOn = !self->noteOn;
  const unsigned char message[3] = {static_cast<unsigned char>(self->noteOn ? 0x90 : 0x80), 60,
                                    static_cast<unsigned char>(self->noteOn ? 100 : 0)};
  jack_midi_event_write(buffer, self->untilNote, message, 3);
  self->untilNote += jack_get_sample_rate(self->handle) / 4 - nFrames;
  return 0;
}

bool Open(Client& client, const std::string& name, int channels, int inactiveMs)
{
  // A server that has just come up may turn a client away for a moment.
  for (int tries = 0; tries < 100 && client.handle == nullptr && !gStop; ++tries)
  {
    jack_status_t status{};
    client.handle = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (client.handle == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (client.handle == nullptr) return false;
  client.ports.clear();
  for (int ch = 0; ch < channels; ++ch)
    client.ports.push_back(jack_port_register(
        client.handle, client.midi ? "out" : ("playback_" + std::to_string(ch + 1)).c_str(),
        client.midi ? JACK_DEFAULT_MIDI_TYPE : JACK_DEFAULT_AUDIO_TYPE,
        client.midi ? JackPortIsOutput : JackPortIsInput, 0));
  jack_set_process_callback(client.handle, &Process, &client);
  // Listed, but nothing can be connected to the ports until the client is active.
  std::this_thread::sleep_for(std::chrono::milliseconds(inactiveMs));
  return jack_activate(client.handle) == 0;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc < 3)
  {
    std::fprintf(stderr, "usage: %s NAME audio-in CHANNELS [INACTIVE_MS] | NAME midi-out [INACTIVE_MS]\n",
                 argv[0]);
    return 2;
  }
  const std::string name = argv[1];
  Client client;
  client.midi = std::string(argv[2]) == "midi-out";
  const int channels = client.midi ? 1 : (argc > 3 ? std::atoi(argv[3]) : 2);
  const int inactiveArg = client.midi ? 3 : 4;
  const int inactiveMs = argc > inactiveArg ? std::atoi(argv[inactiveArg]) : 0;
  std::signal(SIGUSR1, [](int) { gReopen = true; });
  std::signal(SIGTERM, [](int) { gStop = true; });
  std::signal(SIGINT, [](int) { gStop = true; });
  if (!Open(client, name, channels, inactiveMs)) return 1;
  while (!gStop)
  {
    if (gReopen.exchange(false))
    {
      jack_client_close(client.handle);
      client.handle = nullptr;
      if (!Open(client, name, channels, inactiveMs)) return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  jack_client_close(client.handle);
  return 0;
}
