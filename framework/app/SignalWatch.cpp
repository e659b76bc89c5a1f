#include "SignalWatch.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace iplug
{

namespace
{

int gPipe[2] = {-1, -1};
bool gHangUpIgnored = false;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2};

void OnSignal(int sig)
{
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  // A full pipe means plenty of signals are already waiting; losing one more changes nothing.
  [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
  errno = saved;
}

} // namespace

SignalWatch::SignalWatch()
{
  if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) gPipe[0] = gPipe[1] = -1;
  struct sigaction action = {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // A program started with nohup was asked to outlive its terminal: an ignored SIGHUP stays ignored.
  struct sigaction hangUp = {};
  gHangUpIgnored = ::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler == SIG_IGN;
  for (int sig : kSignals)
    if (sig != SIGHUP || !gHangUpIgnored) ::sigaction(sig, &action, nullptr);
  // A JACK or PulseAudio server that goes away must not kill the program through a broken socket.
  std::signal(SIGPIPE, SIG_IGN);
}

SignalWatch::~SignalWatch()
{
  for (int sig : kSignals)
    if (sig != SIGHUP || !gHangUpIgnored) std::signal(sig, SIG_DFL);
  for (int& fd : gPipe)
  {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

int SignalWatch::Fd() const
{
  return gPipe[0];
}

int SignalWatch::Wait(int timeoutMs)
{
  if (gPipe[0] < 0) return 0;
  struct pollfd p = {gPipe[0], POLLIN, 0};
  const int ready = ::poll(&p, 1, timeoutMs);
  if (ready <= 0) return 0;
  unsigned char byte = 0;
  if (::read(gPipe[0], &byte, 1) != 1) return 0;
  return byte == SIGHUP ? SIGTERM : byte;
}

} // namespace iplug
