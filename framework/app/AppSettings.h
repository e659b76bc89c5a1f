// The standalone program's settings file (settings.ini): the audio driver, device, sample rate and buffer
// size, and the MIDI ports, read leniently and rewritten without losing anything the user put in it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace iplug
{

// The values the standalone host works with; every field holds a usable value whatever the file said.
struct AppSettings
{
  // A sample rate of none: the stream opens at the device's own rate (the server's, on JACK), so that nothing
  // resamples between the program and the device.
  static constexpr int kDeviceSampleRate = 0;
  static constexpr int kDefaultBufferSize = 512;

  std::string driver;                 // "jack", "pulse", "alsa", or empty for the automatic choice
  std::string device;                 // output device name, empty for the driver's default device
  int sampleRate = kDeviceSampleRate; // in Hz; a missing or empty value in the file names none
  int bufferSize = kDefaultBufferSize;
  std::string midiIn;  // source port to connect to our input port, empty for none
  std::string midiOut; // destination port for our output, empty for none
};

// Whether this process may write the existing file `file` (the check access(2) makes with the effective
// user). Save asks it before replacing a file, since the rename would replace even a file it may not write;
// tests run as root pass their own to see the refusal an ordinary user gets. [any-thread]
bool MayWriteFile(const std::filesystem::path& file);

// An INI text kept line by line, so that a rewrite changes only the values it sets and keeps every other
// line (comments, unknown keys, even lines it cannot parse, a leading byte-order mark) exactly as it was.
// Methods without a thread tag are [any-thread] on an object that one thread owns.
class SettingsFile
{
public:
  // Values(&warnings) adds at most this many lines for one file, then one line counting the rest.
  static constexpr size_t kMaxWarnings = 20;
  // Keys, values and lines quoted in a warning are cut to this many characters (the last one an ellipsis).
  static constexpr size_t kMaxQuotedChars = 80;

  enum class LoadResult
  {
    kLoaded,
    kMissing,
    kUnreadable
  };

  // Reads the file; on any failure the settings are empty, so that every value takes its default. [ui-thread]
  LoadResult Load(const std::filesystem::path& path);
  // Replaces the content by the given text; a leading UTF-8 byte-order mark is set aside (and written back).
  void Parse(std::string_view text);

  // The value of the last `key` in any `[section]` with that name (names compare case-insensitively).
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Sets the value in place when the key exists, else adds it to the section (adding the section if needed).
  void Set(std::string_view section, std::string_view key, std::string_view value);

  // The settings the file holds, with a default for every missing or unusable value. Each unusable value,
  // unknown key or garbled line of the [audio] and [midi] sections adds one line to `warnings` naming the
  // section, the key and the value and saying what is used instead; past kMaxWarnings lines, one last line
  // gives the number of the others, so that a file of junk cannot flood the terminal.
  AppSettings Values(std::vector<std::string>* warnings = nullptr) const;
  // Writes every field of `settings` that differs from what the file yields, or is absent from it; a sample
  // rate of none is written as an empty value, so that the file goes on following the device.
  void Store(const AppSettings& settings);

  std::string Text() const;
  // Writes through a temporary file beside the file and renames it over the old one, creating the folder if
  // needed, so that a reader never sees half a file. A symbolic link is written through: its target gets
  // the text and keeps its mode (and owner, where allowed) and the link stays. A file that `mayWrite`
  // refuses, or that is not a regular file, is left as it is. On failure `error` names the path and the
  // reason (the system's, such as "Permission denied"). [ui-thread]
  bool Save(const std::filesystem::path& path, std::string& error,
            bool (*mayWrite)(const std::filesystem::path&) = &MayWriteFile) const;

private:
  struct Line
  {
    std::string raw;
    std::string section; // the section this line belongs to
    std::string key;     // empty unless the line is `key = value`
    std::string value;
    bool isHeader = false;
  };

  static Line ParseLine(std::string raw, const std::string& currentSection);

  std::vector<Line> mLines;
  bool mByteOrderMark = false;
};

// `<data>/<productName>/settings.ini`, or nothing without a local data folder. [any-thread]
std::optional<std::filesystem::path> SettingsPath(std::string_view productName);

} // namespace iplug
