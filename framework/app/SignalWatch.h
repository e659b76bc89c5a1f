// Turns the signals the standalone program answers (SIGINT, SIGTERM and SIGHUP to end, SIGUSR1 from a second
// start to show the window, SIGUSR2 from a second start with --preferences to show the preferences) into
// bytes on a pipe, so the main loop can wait for them with poll.
#pragma once

namespace iplug
{

class SignalWatch
{
public:
  // Installs the handlers, leaving SIGHUP alone where it is ignored (a start with nohup); one watch per
  // process. [ui-thread]
  SignalWatch();
  // Restores the default handlers. [ui-thread]
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // The pipe's read end, readable when a signal arrived.
  int Fd() const;
  // Waits up to `timeoutMs` (-1: forever) and returns the next signal number, or 0 on timeout. SIGHUP (the
  // terminal closed) is returned as SIGTERM: both ask for the same clean stop. [ui-thread]
  int Wait(int timeoutMs);
};

} // namespace iplug
