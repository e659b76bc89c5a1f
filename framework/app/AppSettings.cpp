#include "AppSettings.h"

#include "DataFolder.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace iplug
{

namespace
{

constexpr std::string_view kAudio = "audio";
constexpr std::string_view kMidi = "midi";

std::string Trim(std::string_view text)
{
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
    ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
    --end;
  return std::string(text.substr(begin, end - begin));
}

bool SameName(std::string_view a, std::string_view b)
{
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) {
                                              return std::tolower(static_cast<unsigned char>(x)) ==
                                                     std::tolower(static_cast<unsigned char>(y));
                                            });
}

std::string Lower(std::string_view text)
{
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A whole decimal number within [lo, hi], nothing else on the line.
std::optional<int> ParseInt(const std::optional<std::string>& text, int lo, int hi)
{
  if (!text || text->empty()) return std::nullopt;
  int value = 0;
  const char* first = text->data();
  const char* last = first + text->size();
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last || value < lo || value > hi) return std::nullopt;
  return value;
}

} // namespace

SettingsFile::LoadResult SettingsFile::Load(const std::filesystem::path& path)
{
  mLines.clear();
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) return LoadResult::kMissing;
  if (ec || status.type() != std::filesystem::file_type::regular) return LoadResult::kUnreadable;
  std::ifstream in(path, std::ios::binary);
  if (!in) return LoadResult::kUnreadable;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return LoadResult::kUnreadable;
  Parse(text.str());
  return LoadResult::kLoaded;
}

SettingsFile::Line SettingsFile::ParseLine(std::string raw, const std::string& currentSection)
{
  Line line;
  line.section = currentSection;
  std::string body = Trim(raw);
  line.raw = std::move(raw);
  if (body.empty() || body[0] == ';' || body[0] == '#') return line;
  if (body.front() == '[')
  {
    if (body.back() == ']')
    {
      line.isHeader = true;
      line.section = Trim(std::string_view(body).substr(1, body.size() - 2));
    }
    return line;
  }
  const size_t eq = body.find('=');
  if (eq == std::string::npos || eq == 0) return line;
  line.key = Trim(std::string_view(body).substr(0, eq));
  line.value = Trim(std::string_view(body).substr(eq + 1));
  return line;
}

void SettingsFile::Parse(std::string_view text)
{
  mLines.clear();
  std::string section;
  size_t pos = 0;
  while (pos < text.size())
  {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string raw(text.substr(pos, end - pos));
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    Line line = ParseLine(std::move(raw), section);
    section = line.section;
    mLines.push_back(std::move(line));
    pos = end + 1;
  }
}

std::optional<std::string> SettingsFile::Get(std::string_view section, std::string_view key) const
{
  for (auto it = mLines.rbegin(); it != mLines.rend(); ++it)
    if (!it->key.empty() && SameName(it->section, section) && SameName(it->key, key)) return it->value;
  return std::nullopt;
}

void SettingsFile::Set(std::string_view section, std::string_view key, std::string_view value)
{
  const std::string raw = std::string(key) + "=" + std::string(value);
  // The last occurrence is the one that counts when the file is read again.
  for (auto it = mLines.rbegin(); it != mLines.rend(); ++it)
  {
    if (!it->key.empty() && SameName(it->section, section) && SameName(it->key, key))
    {
      it->raw = raw;
      it->value = std::string(value);
      return;
    }
  }
  // Otherwise add the key at the end of the last block of that section.
  std::optional<size_t> insertAt;
  for (size_t i = 0; i < mLines.size(); ++i)
  {
    if (!SameName(mLines[i].section, section)) continue;
    if (mLines[i].isHeader || !mLines[i].key.empty()) insertAt = i + 1;
  }
  Line line = ParseLine(raw, std::string(section));
  if (insertAt)
  {
    line.section = mLines[*insertAt - 1].section;
    mLines.insert(mLines.begin() + static_cast<std::ptrdiff_t>(*insertAt), std::move(line));
    return;
  }
  mLines.push_back(ParseLine("[" + std::string(section) + "]", ""));
  mLines.push_back(std::move(line));
}

AppSettings SettingsFile::Values(std::vector<std::string>* warnings) const
{
  AppSettings s;
  // Only the line that counts (the last of equal keys) is judged, so each mistake is named once.
  auto warn = [&](std::string_view section, std::string_view key, const std::string& value,
                  const std::string& instead)
  {
    if (warnings)
      warnings->push_back("[" + std::string(section) + "] " + std::string(key) + "=" + value + ": " +
                          instead);
  };

  const std::optional<std::string> driver = Get(kAudio, "driver");
  const std::string driverName = Lower(driver.value_or(""));
  if (driverName == "jack" || driverName == "pulse" || driverName == "alsa")
    s.driver = driverName;
  else if (!driverName.empty())
    warn(kAudio, "driver", *driver, "not a driver (jack, pulse or alsa); choosing one automatically");
  s.device = Get(kAudio, "device").value_or("");

  auto readInt = [&](std::string_view key, int lo, int hi, int fallback)
  {
    const std::optional<std::string> text = Get(kAudio, key);
    if (!text || text->empty()) return fallback;
    if (auto value = ParseInt(text, lo, hi)) return *value;
    warn(kAudio, key, *text,
         "not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + "; using " +
             std::to_string(fallback));
    return fallback;
  };
  s.sampleRate = readInt("samplerate", 8000, 768000, AppSettings::kDefaultSampleRate);
  s.bufferSize = readInt("buffersize", 16, 8192, AppSettings::kDefaultBufferSize);
  s.midiIn = Get(kMidi, "in").value_or("");
  s.midiOut = Get(kMidi, "out").value_or("");

  if (!warnings) return s;
  static constexpr std::string_view kKnown[][2] = {{kAudio, "driver"},     {kAudio, "device"},
                                                   {kAudio, "samplerate"}, {kAudio, "buffersize"},
                                                   {kMidi, "in"},          {kMidi, "out"}};
  for (size_t i = 0; i < mLines.size(); ++i)
  {
    const Line& line = mLines[i];
    if (line.isHeader || !(SameName(line.section, kAudio) || SameName(line.section, kMidi))) continue;
    const std::string section = Lower(line.section);
    if (line.key.empty())
    {
      const std::string body = Trim(line.raw);
      if (!body.empty() && body[0] != ';' && body[0] != '#')
        warnings->push_back("[" + section + "] line " + std::to_string(i + 1) + " \"" + body +
                            "\": not key=value; ignored (kept in the file)");
      continue;
    }
    const bool known =
        std::any_of(std::begin(kKnown), std::end(kKnown),
                    [&](const auto& k) { return SameName(k[0], section) && SameName(k[1], line.key); });
    if (!known) warn(section, line.key, line.value, "unknown key; ignored (kept in the file)");
  }
  return s;
}

void SettingsFile::Store(const AppSettings& settings)
{
  const AppSettings now = Values();
  auto store = [this](std::string_view section, std::string_view key, const std::string& value, bool same)
  {
    if (!same || !Get(section, key)) Set(section, key, value);
  };
  store(kAudio, "driver", settings.driver, settings.driver == now.driver);
  store(kAudio, "device", settings.device, settings.device == now.device);
  store(kAudio, "samplerate", std::to_string(settings.sampleRate), settings.sampleRate == now.sampleRate);
  store(kAudio, "buffersize", std::to_string(settings.bufferSize), settings.bufferSize == now.bufferSize);
  store(kMidi, "in", settings.midiIn, settings.midiIn == now.midiIn);
  store(kMidi, "out", settings.midiOut, settings.midiOut == now.midiOut);
}

std::string SettingsFile::Text() const
{
  std::string text;
  for (const Line& line : mLines)
  {
    text += line.raw;
    text += '\n';
  }
  return text;
}

bool SettingsFile::Save(const std::filesystem::path& path, std::string& error) const
{
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec)
  {
    error = "cannot create " + path.parent_path().string() + ": " + ec.message();
    return false;
  }
  const std::filesystem::path temp = path.string() + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    const std::string text = Text();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out)
    {
      std::filesystem::remove(temp, ec);
      error = "cannot write " + temp.string();
      return false;
    }
  }
  std::filesystem::rename(temp, path, ec);
  if (ec)
  {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    error = "cannot replace " + path.string() + ": " + ec.message();
    return false;
  }
  return true;
}

std::optional<std::filesystem::path> SettingsPath(std::string_view productName)
{
  auto data = LocalDataFolder();
  if (!data) return std::nullopt;
  return *data / std::string(productName) / "settings.ini";
}

} // namespace iplug
