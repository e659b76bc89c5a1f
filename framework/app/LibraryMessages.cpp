#include "LibraryMessages.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <streambuf>

namespace iplug
{

namespace
{

thread_local int tQuietDepth = 0;

// Stands in for std::cerr's buffer: passes everything on to the one it replaced, but for what a quiet thread
// writes. Keeps no state of its own, so threads may write at once as they could before.
class QuietFilterBuf final : public std::streambuf
{
public:
  explicit QuietFilterBuf(std::streambuf* target) : mTarget(target) {}

protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override
  {
    return QuietLibraries::Active() ? count : mTarget->sputn(text, count);
  }
  int_type overflow(int_type c) override
  {
    if (traits_type::eq_int_type(c, traits_type::eof()) || QuietLibraries::Active())
      return traits_type::not_eof(c);
    return mTarget->sputc(traits_type::to_char_type(c));
  }
  int sync() override { return mTarget->pubsync(); }

private:
  std::streambuf* mTarget;
};

// ALSA's own handler prints file, line and function before the message.
void OnAlsaMessage(const char* file, int line, const char* function, int err, const char* format, ...)
{
  if (QuietLibraries::Active()) return;
  std::fprintf(stderr, "ALSA lib %s:%i:(%s) ", file, line, function);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  if (err != 0) std::fprintf(stderr, ": %s", snd_strerror(err));
  std::fputc('\n', stderr);
}

void OnJackError(const char* message)
{
  if (!QuietLibraries::Active()) std::fprintf(stderr, "%s\n", message);
}

void OnJackInfo(const char* message)
{
  if (!QuietLibraries::Active()) std::fprintf(stdout, "%s\n", message);
}

// Standard error through stdio, which locks for each call.
class StderrBuf final : public std::streambuf
{
protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override
  {
    return static_cast<std::streamsize>(std::fwrite(text, 1, static_cast<size_t>(count), stderr));
  }
  int_type overflow(int_type c) override
  {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return std::fputc(traits_type::to_char_type(c), stderr) == EOF ? traits_type::eof() : c;
  }
  int sync() override { return std::fflush(stderr) == 0 ? 0 : -1; }
};

} // namespace

std::ostream& AppMessages()
{
  // Never destroyed: lines may come from any thread until the process has ended.
  static std::ostream* out = []
  {
    auto* stream = new std::ostream(new StderrBuf);
    stream->setf(std::ios::unitbuf);
    return stream;
  }();
  return *out;
}

void FilterLibraryMessages()
{
  static std::once_flag once;
  std::call_once(once,
                 []
                 {
                   // Never deleted: std::cerr may be written to until the process has ended.
                   std::cerr.rdbuf(new QuietFilterBuf(std::cerr.rdbuf()));
                   snd_lib_error_set_handler(&OnAlsaMessage);
                   jack_set_error_function(&OnJackError);
                   jack_set_info_function(&OnJackInfo);
                 });
}

QuietLibraries::QuietLibraries()
{
  ++tQuietDepth;
}

QuietLibraries::~QuietLibraries()
{
  --tQuietDepth;
}

bool QuietLibraries::Active()
{
  return tQuietDepth > 0;
}

} // namespace iplug
