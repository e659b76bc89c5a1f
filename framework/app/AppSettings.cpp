#include "AppSettings.h"

#include "DataFolder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace iplug
{

namespace
{

constexpr std::string_view kAudio = "audio";
constexpr std::string_view kMidi = "midi";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// As many links as the system itself follows in one path before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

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

// At most `maxChars` characters of `text`, cut before a UTF-8 character and ended by an ellipsis when cut.
// A stray continuation byte counts as a character of its own, so that junk is cut as short as text.
std::string Quote(std::string_view text, size_t maxChars = SettingsFile::kMaxQuotedChars)
{
  size_t chars = 0, keep = text.size(), trail = 0;
  for (size_t i = 0; i < text.size(); ++i)
  {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80 && chars > 0 && trail < 3)
    {
      ++trail;
      continue;
    }
    trail = 0;
    if (chars == maxChars - 1) keep = i;
    if (++chars > maxChars) return std::string(text.substr(0, keep)) + "\u2026";
  }
  return std::string(text);
}

// The warnings of one file: the first kMaxWarnings kept, the rest only counted.
class WarningList
{
public:
  explicit WarningList(std::vector<std::string>* out) : mOut(out) {}

  // Whether the next warning is shown; counts it when it is not, so that the caller skips building it.
  bool Room()
  {
    if (mShown < SettingsFile::kMaxWarnings) return true;
    ++mRest;
    return false;
  }
  void Add(std::string line)
  {
    ++mShown;
    mOut->push_back(std::move(line));
  }
  // Adds the line that counts the warnings not shown, if there were any.
  void Finish()
  {
    if (mRest > 0)
      mOut->push_back(std::to_string(mRest) + (mRest == 1 ? " more warning" : " more warnings") +
                      " not shown");
  }

private:
  std::vector<std::string>* mOut;
  size_t mShown = 0, mRest = 0;
};

std::string SystemError(int error)
{
  return std::error_code(error, std::generic_category()).message();
}

// The file a path names once every symbolic link on its last component is followed, resolved the way the
// system resolves them (a relative target is taken from the link's own folder). A missing file is its own
// target, so that a dangling link gets its file created where it points.
bool FollowLinks(const std::filesystem::path& path, std::filesystem::path& target, std::string& error)
{
  target = path;
  for (int links = 0;; ++links)
  {
    struct stat st = {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (links == kMaxLinks)
    {
      error = path.string() + ": " + SystemError(ELOOP);
      return false;
    }
    std::error_code ec;
    const std::filesystem::path next = std::filesystem::read_symlink(target, ec);
    if (ec)
    {
      error = target.string() + ": " + ec.message();
      return false;
    }
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
}

bool WriteAll(int fd, std::string_view text)
{
  while (!text.empty())
  {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

} // namespace

bool MayWriteFile(const std::filesystem::path& file)
{
  return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}

SettingsFile::LoadResult SettingsFile::Load(const std::filesystem::path& path)
{
  mLines.clear();
  mByteOrderMark = false;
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
  mByteOrderMark = text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  if (mByteOrderMark) text.remove_prefix(kByteOrderMark.size());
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
  WarningList list(warnings);
  // Only the line that counts (the last of equal keys) is judged, so each mistake is named once.
  auto warn = [&](std::string_view section, std::string_view key, const std::string& value,
                  const std::string& instead)
  {
    if (warnings && list.Room())
      list.Add("[" + std::string(section) + "] " + Quote(key) + "=" + Quote(value) + ": " + instead);
  };

  const std::optional<std::string> driver = Get(kAudio, "driver");
  const std::string driverName = Lower(driver.value_or(""));
  if (driverName == "jack" || driverName == "pulse" || driverName == "alsa")
    s.driver = driverName;
  else if (!driverName.empty())
    warn(kAudio, "driver", *driver, "not a driver (jack, pulse or alsa); choosing one automatically");
  s.device = Get(kAudio, "device").value_or("");

  auto readInt = [&](std::string_view key, int lo, int hi, int fallback, const std::string& fallbackText)
  {
    const std::optional<std::string> text = Get(kAudio, key);
    if (!text || text->empty()) return fallback;
    if (auto value = ParseInt(text, lo, hi)) return *value;
    warn(kAudio, key, *text,
         "not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + "; using " +
             fallbackText);
    return fallback;
  };
  s.sampleRate = readInt("samplerate", 8000, 768000, AppSettings::kDeviceSampleRate, "the device's own rate");
  s.bufferSize = readInt("buffersize", 16, 8192, AppSettings::kDefaultBufferSize,
                         std::to_string(AppSettings::kDefaultBufferSize));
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
      if (!body.empty() && body[0] != ';' && body[0] != '#' && list.Room())
        list.Add("[" + section + "] line " + std::to_string(i + 1) + " \"" + Quote(body) +
                 "\": not key=value; ignored (kept in the file)");
      continue;
    }
    const bool known =
        std::any_of(std::begin(kKnown), std::end(kKnown),
                    [&](const auto& k) { return SameName(k[0], section) && SameName(k[1], line.key); });
    if (!known) warn(section, line.key, line.value, "unknown key; ignored (kept in the file)");
  }
  list.Finish();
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
  const std::string rate =
      settings.sampleRate == AppSettings::kDeviceSampleRate ? "" : std::to_string(settings.sampleRate);
  store(kAudio, "samplerate", rate, settings.sampleRate == now.sampleRate);
  store(kAudio, "buffersize", std::to_string(settings.bufferSize), settings.bufferSize == now.bufferSize);
  store(kMidi, "in", settings.midiIn, settings.midiIn == now.midiIn);
  store(kMidi, "out", settings.midiOut, settings.midiOut == now.midiOut);
}

std::string SettingsFile::Text() const
{
  std::string text(mByteOrderMark ? kByteOrderMark : "");
  for (const Line& line : mLines)
  {
    text += line.raw;
    text += '\n';
  }
  return text;
}

bool SettingsFile::Save(const std::filesystem::path& path, std::string& error,
                        bool (*mayWrite)(const std::filesystem::path&)) const
{
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec)
  {
    error = "cannot create the folder " + path.parent_path().string() + ": " + ec.message();
    return false;
  }
  std::filesystem::path target;
  if (!FollowLinks(path, target, error)) return false;
  const std::string name =
      target == path ? path.string() : path.string() + " (a link to " + target.string() + ")";

  struct stat old = {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT)
  {
    error = name + ": " + SystemError(errno);
    return false;
  }
  if (exists && !S_ISREG(old.st_mode))
  {
    error = name + ": not a regular file; left as it is";
    return false;
  }
  // The rename needs only the folder's permission, so it would replace a file its user made read-only.
  if (exists && !mayWrite(target))
  {
    error = name + ": " + SystemError(EACCES) + " (this user may not write it); left as it is";
    return false;
  }

  const std::filesystem::path temp = target.string() + ".tmp" + std::to_string(::getpid());
  ::unlink(temp.c_str()); // left by an earlier run with the same process id: its mode must not carry over
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0)
  {
    error = "cannot create " + temp.string() + ": " + SystemError(errno);
    return false;
  }
  int failure = WriteAll(fd, Text()) ? 0 : (errno != 0 ? errno : EIO);
  if (failure == 0 && exists)
  {
    // The owner first: a change of owner clears the set-user-ID and set-group-ID bits the mode may have.
    // Only the superuser may give the file back to another owner; anyone else keeps their own, as before.
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
    {
      // not allowed: the new file is this user's, as any file they write
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) failure = errno;
  }
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0)
  {
    ::unlink(temp.c_str());
    error = "cannot write " + temp.string() + ": " + SystemError(failure);
    return false;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0)
  {
    failure = errno;
    ::unlink(temp.c_str());
    error = "cannot replace " + name + ": " + SystemError(failure);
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
