// Keeps the audio and MIDI libraries' own messages (ALSA's "ALSA lib ...", libjack's, and what RtAudio and
// RtMidi print on std::cerr) off standard error while the device layer probes and opens devices: a program
// that looks for a server again and again would otherwise print them at every try, and our own lines already
// say what failed and why.
#pragma once

#include <ostream>

namespace iplug
{

// The program's own lines on standard error, through a stream of their own: libjack ends its threads by
// cancelling them, and one cancelled in the middle of a library's write to std::cerr leaves std::cerr failed
// for good, so that every later line written there is lost. Never dropped by a QuietLibraries scope.
// [any-thread]
std::ostream& AppMessages();

// Routes the libraries' messages through a filter that drops those of a thread inside a QuietLibraries
// scope. Once per process, before any thread but the caller's uses the libraries. [ui-thread]
void FilterLibraryMessages();

// While one lives on a thread, the libraries' messages from that thread are dropped. [any-thread]
class QuietLibraries
{
public:
  QuietLibraries();
  ~QuietLibraries();
  QuietLibraries(const QuietLibraries&) = delete;
  QuietLibraries& operator=(const QuietLibraries&) = delete;

  // Whether the calling thread is inside a scope. [any-thread]
  static bool Active();
};

} // namespace iplug
