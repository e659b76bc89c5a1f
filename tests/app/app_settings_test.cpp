// The settings file and the data folders: lenient reading, rewriting that loses nothing, the XDG rules.
#include "../support/ScratchFolder.h"
#include "AppSettings.h"
#include "DataFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using iplug::AppSettings;
using iplug::SettingsFile;

namespace
{

// Reads the whole file as raw bytes, with no newline translation, so tests can compare exact text,
// CRLF and a leading byte order mark included.
std::string ReadAll(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Parent folders are made first so a test can write into a fresh nested path; the unnamed stream
// flushes and closes at the end of the statement.
void WriteFile(const std::filesystem::path& path, const std::string& text)
{
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Builds long multibyte names, such as 200 copies of a two-byte character, for the warnings that
// are cut at eighty characters.
std::string Repeat(std::string_view text, size_t times)
{
  std::string out;
  for (size_t i = 0; i < times; ++i)
    out += text;
  return out;
}

// Keeps only the permission bits; the 07777 mask drops the file-type bits. stat follows links, so
// a link reports its target's mode, and a failed stat, such as for a missing file, gives 0.
unsigned Mode(const std::filesystem::path& path)
{
  struct stat st = {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every entry of a folder, so that a test sees a temporary file left behind.
std::vector<std::string> Entries(const std::filesystem::path& dir)
{
  // Sorted, so a comparison does not depend on the order in which the folder is listed.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets or clears environment variables for one test and restores them afterwards.
class EnvScope
{
public:
  // Only the first Set of a name records the original value, so setting a variable twice still
  // restores what it held before the scope; a null value unsets it.
  void Set(const char* name, const char* value)
  {
    if (!mSaved.count(name))
    {
      const char* old = std::getenv(name);
      // nullopt marks a variable that was absent, so the destructor unsets it instead of setting
      // it to an empty string.
      mSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // Restores every variable this scope touched, setting or unsetting each one as it was found.
  ~EnvScope()
  {
    for (auto& [name, value] : mSaved)
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
  }

private:
  std::map<std::string, std::optional<std::string>> mSaved;
};

// A fresh folder for one test's files inside this run's own scratch folder, which another user may enter (one
// test saves as "nobody").
std::filesystem::path TempDir(const std::string& name)
{
  // Static, so the scratch folder is made once per run and shared by every TempDir call; each test
  // gets its own subfolder by name.
  static const vqtest::ScratchFolder scratch("vq-settings");
  // 0755 lets the child process that runs as another user reach the test folders inside.
  std::filesystem::permissions(scratch.Path(), std::filesystem::perms(0755));
  const auto dir = scratch / name;
  // Anything left by an earlier use of the same name in this run is removed first, so each test
  // starts from an empty folder.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

} // namespace

// Each case parses its text and checks all six fields; the default-constructed AppSettings gives
// the expected defaults, which the cases show as rate 0 and buffer 512.
TEST(AppSettings, ReadsValuesAndFallsBackToDefaultsForUnusableOnes)
{
  struct Case
  {
    std::string text;
    AppSettings expected;
  };
  // Examples: "samplerate= 96000" is read as 96000 despite the space, while "buffersize=64 frames"
  // is refused and falls back to 512; "99999999999" is out of range and also falls back.
  const Case cases[] = {
      {"", {}},
      {"[audio]\ndriver=jack\ndevice=system\nsamplerate=48000\nbuffersize=256\n[midi]\nin=keys\nout=synth\n",
       {"jack", "system", 48000, 256, "keys", "synth"}},
      // spacing, CRLF, upper-case names and driver, comments
      {"; comment\r\n [ Audio ] \r\n  Driver = PULSE \r\nDEVICE = My Card  \r\n# x\r\n",
       {"pulse", "My Card", 0, 512, "", ""}},
      // garbled values take their defaults, an unknown driver means the automatic choice
      {"[audio]\ndriver=oss\nsamplerate=48k\nbuffersize=-5\n", {}},
      {"[audio]\nsamplerate=99999999999\nbuffersize=100000\n", {}},
      {"[audio]\nsamplerate= 96000\nbuffersize=64 frames\n", {"", "", 96000, 512, "", ""}},
      // garbled lines are skipped, the last of two equal keys counts, keys outside their section do not
      {"garbage without "
       "equals\n=novalue\n[audio\ndevice=a\n[audio]\ndevice=b\ndevice=c\n[other]\nsamplerate=22050\n",
       {"", "c", 0, 512, "", ""}},
      // a key before any section belongs to none
      {"device=x\n[midi]\nin = a source:port 1\n", {"", "", 0, 512, "a source:port 1", ""}},
      // binary junk
      {std::string("\0\xff\xfe[audio]\0\ndevice\x01=x\n", 22), {}},
  };
  // Values() is read after Parse alone, with no warnings vector, so this checks the values and not
  // the messages.
  for (const Case& c : cases)
  {
    SettingsFile file;
    file.Parse(c.text);
    const AppSettings s = file.Values();
    SCOPED_TRACE(c.text);
    EXPECT_EQ(s.driver, c.expected.driver);
    EXPECT_EQ(s.device, c.expected.device);
    EXPECT_EQ(s.sampleRate, c.expected.sampleRate);
    EXPECT_EQ(s.bufferSize, c.expected.bufferSize);
    EXPECT_EQ(s.midiIn, c.expected.midiIn);
    EXPECT_EQ(s.midiOut, c.expected.midiOut);
  }
}

// Warnings are compared after sorting, because only the set of messages is checked, not their
// order.
TEST(AppSettings, WarnsOnceForEachUnusableValueUnknownKeyAndGarbledLineOfItsSections)
{
  struct Case
  {
    std::string text;
    std::vector<std::string> warnings;
  };
  // In "buffersize=8" then "buffersize=64 frames", only the last duplicate is judged; 8 is below
  // 16 yet draws no warning. Section and key names are lower-cased in the messages, and line
  // numbers count from 1 with the section header included.
  const Case cases[] = {
      {"[audio]\ndriver=jack\ndevice=system\nsamplerate=48000\nbuffersize=256\n[midi]\nin=a\nout=b\n", {}},
      // empty values and absent keys mean the defaults, silently; so do comments and blank lines
      {"; mine\n[audio]\ndriver=\nsamplerate=\n\n# x\n[midi]\nin=\n", {}},
      {"[audio]\ndriver=jackk\nsamplerate=48k\nbuffersize=100000\n",
       {"[audio] driver=jackk: not a driver (jack, pulse or alsa); choosing one automatically",
        "[audio] samplerate=48k: not a whole number from 8000 to 768000; using the device's own rate",
        "[audio] buffersize=100000: not a whole number from 16 to 8192; using 512"}},
      {"[Audio]\nSampleRate=-1\nbuffersize=8\nbuffersize=64 frames\n",
       {"[audio] samplerate=-1: not a whole number from 8000 to 768000; using the device's own rate",
        "[audio] buffersize=64 frames: not a whole number from 16 to 8192; using 512"}},
      // unknown keys and garbled lines of our sections are named; other sections are the user's own
      {"[audio]\nbuffersise=256\nnot a setting\n[midi]\nthru=x\n[extra]\ncolour=blue\nfree text\n",
       {"[audio] line 3 \"not a setting\": not key=value; ignored (kept in the file)",
        "[audio] buffersise=256: unknown key; ignored (kept in the file)",
        "[midi] thru=x: unknown key; ignored (kept in the file)"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.text);
    SettingsFile file;
    file.Parse(c.text);
    std::vector<std::string> warnings;
    file.Values(&warnings);
    std::sort(warnings.begin(), warnings.end());
    std::vector<std::string> expected = c.warnings;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(warnings, expected);
    // Reading must not rewrite anything, not even garbled or unknown lines.
    EXPECT_EQ(file.Text(), c.text) << "reading changes nothing";
  }
}

// Only the changed device line is rewritten. The garbled "samplerate=fast" stays because its
// value, the default, did not change. The missing buffersize goes after the last key of [audio],
// before the garbled line, and the missing [midi] section is added at the end with empty values.
TEST(AppSettings, StoreChangesOnlyWhatDiffersAndKeepsEveryOtherLine)
{
  const std::string original = "# my settings\n"
                               "[audio]\n"
                               "driver=jack\n"
                               "device=USB Card\n"
                               "latency-hint=low\n"
                               "samplerate=fast\n"
                               "this line is garbled\n"
                               "\n"
                               "[extra]\n"
                               "colour=blue\n";
  SettingsFile file;
  file.Parse(original);
  AppSettings s = file.Values();
  s.device = "system";
  file.Store(s);
  EXPECT_EQ(file.Text(), "# my settings\n"
                         "[audio]\n"
                         "driver=jack\n"
                         "device=system\n"
                         "latency-hint=low\n"
                         "samplerate=fast\n" // still yields the default, which was not changed
                         "buffersize=512\n"  // missing keys join their section after its last key
                         "this line is garbled\n"
                         "\n"
                         "[extra]\n"
                         "colour=blue\n"
                         "[midi]\n"
                         "in=\n"
                         "out=\n");
  // Re-parsing confirms that the rewritten text carries the new value and keeps keys this class
  // does not know.
  SettingsFile reread;
  reread.Parse(file.Text());
  EXPECT_EQ(reread.Values().device, "system");
  EXPECT_EQ(reread.Get("audio", "latency-hint"), "low");
  EXPECT_EQ(reread.Get("extra", "colour"), "blue");
}

// Starting from no text, Store must write every section and key so that all six values survive a
// round trip.
TEST(AppSettings, StoreIntoEmptyFileWritesEveryKeyAndReadsBackTheSame)
{
  SettingsFile file;
  AppSettings s{"alsa", "hw:1", 96000, 128, "in port", "out port"};
  file.Store(s);
  SettingsFile reread;
  reread.Parse(file.Text());
  const AppSettings back = reread.Values();
  EXPECT_EQ(back.driver, "alsa");
  EXPECT_EQ(back.device, "hw:1");
  EXPECT_EQ(back.sampleRate, 96000);
  EXPECT_EQ(back.bufferSize, 128);
  EXPECT_EQ(back.midiIn, "in port");
  EXPECT_EQ(back.midiOut, "out port");
}

// A rate of 0 means "follow the device" and is written as an empty value. A garbled value already
// reads as 0, so storing 0 leaves it untouched.
TEST(AppSettings, ARateOfNoneIsWrittenEmptySoTheFileGoesOnFollowingTheDevice)
{
  struct Case
  {
    const char* what;
    std::string before;
    int rate; // stored with a device changed beside it, so that the file is always rewritten
    std::string samplerateLine;
    int readBack;
  };
  const Case cases[] = {
      {"a file written for the first time", "", 0, "samplerate=", 0},
      {"an older file without the key", "[audio]\ndriver=pulse\n", 0, "samplerate=", 0},
      {"an older file naming the old default keeps it", "[audio]\nsamplerate=44100\n", 44100,
       "samplerate=44100", 44100},
      {"a rate chosen where none was named", "[audio]\nsamplerate=\n", 48000, "samplerate=48000", 48000},
      {"going back to none", "[audio]\nsamplerate=96000\n", 0, "samplerate=", 0},
      {"a garbled rate names none, and is left as it is", "[audio]\nsamplerate=fast\n", 0, "samplerate=fast",
       0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    SettingsFile file;
    file.Parse(c.before);
    AppSettings s = file.Values();
    // The device is changed as well, so Store always has something to rewrite even when the rate
    // is unchanged.
    s.device = "elsewhere";
    s.sampleRate = c.rate;
    file.Store(s);
    // Newlines on both sides make the whole line match, so "samplerate=" cannot match as a prefix
    // of "samplerate=96000".
    EXPECT_THAT(file.Text(), testing::HasSubstr("\n" + c.samplerateLine + "\n")) << file.Text();
    SettingsFile reread;
    reread.Parse(file.Text());
    EXPECT_EQ(reread.Values().sampleRate, c.readBack);
  }
}

// Section names match regardless of case, and of two [audio] blocks the later one is written to,
// because Values reads the last occurrence.
TEST(AppSettings, SetUpdatesTheLastOccurrenceSoTheRewriteIsWhatIsReadBack)
{
  SettingsFile file;
  file.Parse("[audio]\ndevice=a\n[midi]\nin=x\n[audio]\ndevice=b\n");
  file.Set("AUDIO", "device", "c");
  EXPECT_EQ(file.Text(), "[audio]\ndevice=a\n[midi]\nin=x\n[audio]\ndevice=c\n");
  EXPECT_EQ(file.Values().device, "c");
}

// Covers the whole disk cycle: a missing file, a save that creates the folder, a reload, and a
// directory sitting where the file should be.
TEST(AppSettings, LoadAndSaveOnDisk)
{
  const vqtest::ScratchFolder scratch("vq-settings");
  const auto& dir = scratch.Path();
  const auto path = dir / "Product" / "settings.ini";

  SettingsFile file;
  // A missing file is reported as kMissing and leaves the defaults in place, including
  // kDeviceSampleRate.
  EXPECT_EQ(file.Load(path), SettingsFile::LoadResult::kMissing);
  EXPECT_EQ(file.Values().sampleRate, AppSettings::kDeviceSampleRate);

  file.Parse("[audio]\nunknown=kept\n");
  std::string error;
  // The parent "Product" folder does not exist yet; Save must create it.
  ASSERT_TRUE(file.Save(path, error)) << error; // creates the folder
  EXPECT_EQ(ReadAll(path), "[audio]\nunknown=kept\n");
  // Only the settings file may remain in the folder, so any temporary file used during the save
  // must be gone.
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
    EXPECT_EQ(entry.path().filename(), "settings.ini") << "temporary file left behind";

  SettingsFile again;
  EXPECT_EQ(again.Load(path), SettingsFile::LoadResult::kLoaded);
  EXPECT_EQ(again.Get("audio", "unknown"), "kept");

  // A folder where the file should be cannot be read, and cannot be replaced.
  std::filesystem::create_directories(dir / "blocked" / "settings.ini");
  // A directory at the file's path is kUnreadable on load. Save fails and must leave the directory
  // in place.
  EXPECT_EQ(again.Load(dir / "blocked" / "settings.ini"), SettingsFile::LoadResult::kUnreadable);
  EXPECT_FALSE(again.Save(dir / "blocked" / "settings.ini", error));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "blocked" / "settings.ini"));
}

// The byte order mark is ignored when reading and draws no warning, but it is kept in Text() and
// through a Set.
TEST(AppSettings, AcceptsALeadingByteOrderMarkAndWritesItBack)
{
  const std::string text = "\xEF\xBB\xBF[audio]\ndriver=alsa\nsamplerate=48000\n";
  SettingsFile file;
  file.Parse(text);
  std::vector<std::string> warnings;
  const AppSettings s = file.Values(&warnings);
  EXPECT_EQ(s.driver, "alsa");
  EXPECT_EQ(s.sampleRate, 48000);
  EXPECT_EQ(warnings, std::vector<std::string>{});
  EXPECT_EQ(file.Text(), text);
  file.Set("audio", "buffersize", "256");
  EXPECT_EQ(file.Text(), "\xEF\xBB\xBF[audio]\ndriver=alsa\nsamplerate=48000\nbuffersize=256\n");
  // A fresh Parse replaces the remembered mark along with the text.
  file.Parse("[audio]\n");
  EXPECT_EQ(file.Text(), "[audio]\n") << "the mark belongs to the text it came with";
}

// One bad driver plus N garbled lines gives N+1 warnings. With 19 garbled lines all 20 are shown.
// With 20 there are 21 warnings, so kMaxWarnings of them are shown and one summary line follows.
// With 5000 there are 5001 warnings, and 5001 − 20 = 4981 are counted but not shown.
TEST(AppSettings, WarningsStopAtTwentyLinesAndCountTheRest)
{
  struct Case
  {
    size_t garbled;
    std::string last; // empty: every warning is shown
  };
  // Each text has one unusable driver besides its garbled lines.
  const Case cases[] = {
      {3, ""}, {19, ""}, {20, "1 more warning not shown"}, {5000, "4981 more warnings not shown"}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.garbled);
    std::string text = "[audio]\ndriver=oss\n";
    for (size_t i = 0; i < c.garbled; ++i)
      text += "junk " + std::to_string(i) + "\n";
    SettingsFile file;
    file.Parse(text);
    std::vector<std::string> warnings;
    file.Values(&warnings);
    if (c.last.empty())
    {
      EXPECT_EQ(warnings.size(), c.garbled + 1);
      continue;
    }
    // ASSERT, so the indexing below stays inside the vector.
    ASSERT_EQ(warnings.size(), SettingsFile::kMaxWarnings + 1);
    EXPECT_EQ(warnings.front(),
              "[audio] driver=oss: not a driver (jack, pulse or alsa); choosing one automatically");
    EXPECT_EQ(warnings[SettingsFile::kMaxWarnings - 1],
              "[audio] line 21 \"junk 18\": not key=value; ignored (kept in the file)");
    EXPECT_EQ(warnings.back(), c.last);
  }
}

// The cut counts characters, not bytes. The two-byte character repeated 80 times fits exactly and
// is not cut, while "a" plus 200 of them becomes "a", 78 of them and the ellipsis, 80 characters
// in all.
TEST(AppSettings, WarningsQuoteAtMostEightyCharactersCutBetweenCharacters)
{
  const std::string name = "a" + Repeat("Ж", 200);
  const std::string cut = "a" + Repeat("Ж", 78) + "…"; // 80 characters, the last the ellipsis
  const std::string exact = Repeat("Ж", 80);
  struct Case
  {
    std::string text;
    std::string warning;
  };
  const Case cases[] = {
      {"[audio]\ndriver=" + name + "\n",
       "[audio] driver=" + cut + ": not a driver (jack, pulse or alsa); choosing one automatically"},
      {"[audio]\nsamplerate=" + exact + "\n",
       "[audio] samplerate=" + exact +
           ": not a whole number from 8000 to 768000; using the device's own rate"},
      {"[audio]\n" + name + "\n",
       "[audio] line 2 \"" + cut + "\": not key=value; ignored (kept in the file)"},
      {"[midi]\n" + name + "=" + name + "\n",
       "[midi] " + cut + "=" + cut + ": unknown key; ignored (kept in the file)"},
  };
  for (const Case& c : cases)
  {
    SettingsFile file;
    file.Parse(c.text);
    std::vector<std::string> warnings;
    file.Values(&warnings);
    EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
  }
  // Bytes that are no text at all are cut as short, whole megabytes of them.
  SettingsFile junk;
  // 4 << 20 is 4,194,304 bytes that are not valid text; the single warning must still stay under
  // 500 bytes.
  junk.Parse("[audio]\ndriver=" + std::string(4 << 20, '\x80') + "\n");
  std::vector<std::string> warnings;
  junk.Values(&warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_LT(warnings[0].size(), 500u);
}

// Each case builds a different path to real/settings.ini, saves through Product/settings.ini, and
// checks where the bytes land, the resulting mode, and which paths the check callback saw.
TEST(AppSettings, SaveWritesThroughLinksToTheirTargetKeepingItsMode)
{
  const auto dir = TempDir("links");
  const auto real = dir / "real" / "settings.ini";
  struct Case
  {
    const char* name;
    // Makes dir/Product/settings.ini: the file itself (moved from `real`) or links that end at `real`.
    std::function<void()> make;
    unsigned mode; // of the existing target, 0 for none
  };
  const auto link = dir / "Product" / "settings.ini";
  const Case cases[] = {
      {"plain file", [&] { std::filesystem::rename(real, link); }, 0604},
      {"relative link", [&] { std::filesystem::create_symlink("../real/settings.ini", link); }, 0600},
      {"absolute link", [&] { std::filesystem::create_symlink(real, link); }, 0640},
      {"chain of links",
       [&]
       {
         std::filesystem::create_directories(dir / "other");
         std::filesystem::create_symlink("../real/settings.ini", dir / "other" / "middle.ini");
         std::filesystem::create_symlink(dir / "other" / "middle.ini", link);
       },
       0664},
      {"link to a missing file", [&] { std::filesystem::create_symlink("../real/settings.ini", link); }, 0},
  };
  // Static, so the capture-free callback below can record into it.
  static std::vector<std::filesystem::path> asked;
  auto recordAsked = [](const std::filesystem::path& file)
  {
    asked.push_back(file);
    return true;
  };
  // umask cannot be read without setting it, so it is set to 0 and restored at once; the saved
  // mask gives the expected mode of a newly created file, 0666 & ~mask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    // The whole layout is rebuilt for each case, because the plain-file case moves `real` away.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "Product");
    std::filesystem::create_directories(dir / "real");
    if (c.mode != 0)
    {
      WriteFile(real, "[audio]\nold=1\n");
      ::chmod(real.c_str(), c.mode);
    }
    c.make();
    const bool isLink = std::filesystem::is_symlink(link);
    const auto target = isLink ? real : link;
    asked.clear();

    SettingsFile file;
    file.Parse("[audio]\nnew=1\n");
    std::string error;
    ASSERT_TRUE(file.Save(link, error, recordAsked)) << error;
    EXPECT_EQ(ReadAll(target), "[audio]\nnew=1\n");
    // An existing file keeps its mode. A new file, reached through a link to a missing target,
    // gets the default creation mode.
    EXPECT_EQ(Mode(target), c.mode != 0 ? c.mode : 0666 & ~mask);
    EXPECT_EQ(std::filesystem::is_symlink(link), isLink) << "the link stays a link";
    // The callback is asked only when a file already exists, and it is asked about the resolved
    // target, not the link.
    ASSERT_EQ(asked.size(), c.mode != 0 ? 1u : 0u) << "only an existing file is checked";
    if (!asked.empty())
    {
      EXPECT_EQ(std::filesystem::canonical(asked[0]), std::filesystem::canonical(target));
    }
    // For links the file lives in `real`, even when the link's target was missing before the save;
    // for the plain file, `real` stays empty.
    EXPECT_EQ(Entries(dir / "real"),
              isLink ? std::vector<std::string>{"settings.ini"} : std::vector<std::string>{});
    EXPECT_EQ(Entries(dir / "Product"), std::vector<std::string>{"settings.ini"}) << "temporary file left";
  }
  std::filesystem::remove_all(dir);
}

// The callback refusing permission makes Save fail with the path and "Permission denied" in the
// message, leaving the file's content, its 0444 mode and the folder unchanged.
TEST(AppSettings, SaveLeavesAFileThisUserMayNotWriteAndSaysWhy)
{
  const auto dir = TempDir("readonly");
  const auto path = dir / "settings.ini";
  WriteFile(path, "[audio]\ndevice=mine\n");
  ::chmod(path.c_str(), 0444);
  auto refuse = [](const std::filesystem::path&) { return false; };

  SettingsFile file;
  file.Parse("[audio]\ndevice=other\n");
  std::string error;
  EXPECT_FALSE(file.Save(path, error, refuse));
  EXPECT_NE(error.find(path.string()), std::string::npos) << error;
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  EXPECT_EQ(ReadAll(path), "[audio]\ndevice=mine\n");
  EXPECT_EQ(Mode(path), 0444u);
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"settings.ini"});

  // A file that is not there yet is this user's to create.
  std::filesystem::remove(path);
  // Once the file is gone the callback is not consulted, so the same refusing callback no longer
  // blocks the save.
  EXPECT_TRUE(file.Save(path, error, refuse)) << error;
  EXPECT_EQ(ReadAll(path), "[audio]\ndevice=other\n");
  std::filesystem::remove_all(dir);
}

// The system's own check, made as an ordinary user (a test run as root becomes "nobody" in a child), in a
// folder that user may write: a rename there would replace the file whatever its mode.
TEST(AppSettings, SaveAsAnOrdinaryUserLeavesAReadOnlyFileInAWritableFolder)
{
  // The folder is 0777 so that the other user could create and rename a file there; Save must
  // still refuse to replace the read-only file.
  const auto dir = TempDir("readonly-user");
  ::chmod(dir.c_str(), 0777);
  const auto path = dir / "settings.ini";
  WriteFile(path, "[audio]\ndevice=mine\n");
  ::chmod(path.c_str(), 0444);
  // The child reports through its exit code: 1 means the file was replaced, 2 means the error gave
  // no reason, 3 means the user could not be switched.
  const pid_t child = ::fork();
  if (child == 0)
  {
    constexpr uid_t kNobody = 65534;
    // Groups and gid are dropped before uid, because after setuid the process could no longer
    // change them. A test not run as root keeps its own user.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(3);
    SettingsFile file;
    file.Parse("[audio]\ndevice=other\n");
    std::string error;
    // _exit ends the child without running the test framework's exit handlers or flushing the
    // parent's copied buffers a second time.
    if (file.Save(path, error)) ::_exit(1);
    ::_exit(error.find("Permission denied") == std::string::npos ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: the file was replaced; 2: the error has no reason; 3: no user to be";
  EXPECT_EQ(ReadAll(path), "[audio]\ndevice=mine\n");
  EXPECT_EQ(Mode(path), 0444u);
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"settings.ini"});
  std::filesystem::remove_all(dir);
}

// Each failing path must name the path the system rejected and the system's reason. For the
// dangling link, the path named is the missing target, not the link itself.
TEST(AppSettings, AFailedSaveNamesThePathAndTheSystemsReason)
{
  const auto dir = TempDir("failing");
  WriteFile(dir / "plain", "x");
  std::filesystem::create_directories(dir / "folder" / "settings.ini");
  std::filesystem::create_symlink("loop2.ini", dir / "loop1.ini");
  std::filesystem::create_symlink("loop1.ini", dir / "loop2.ini");
  std::filesystem::create_symlink("missing/settings.ini", dir / "dangling.ini");
  struct Case
  {
    std::filesystem::path path;
    std::string named; // in the message
    std::string reason;
  };
  const Case cases[] = {
      {dir / "plain" / "settings.ini", (dir / "plain").string(), "Not a directory"},
      {dir / "folder" / "settings.ini", (dir / "folder" / "settings.ini").string(), "not a regular file"},
      {dir / "loop1.ini", (dir / "loop1.ini").string(), "Too many levels of symbolic links"},
      {dir / "dangling.ini", (dir / "missing" / "settings.ini").string(), "No such file or directory"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.path);
    SettingsFile file;
    file.Parse("[audio]\n");
    std::string error;
    EXPECT_FALSE(file.Save(c.path, error));
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // Failed saves must leave everything as it was; the folder listing shows that no temporary file
  // stays behind.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder" / "settings.ini"));
  EXPECT_EQ(Entries(dir),
            (std::vector<std::string>{"dangling.ini", "folder", "loop1.ini", "loop2.ini", "plain"}));
  std::filesystem::remove_all(dir);
}

// The cases show that relative or empty XDG values are ignored in favour of HOME/.local/share, and
// that the runtime folder falls back to the data folder. Without a usable absolute HOME there is
// no data folder, and the runtime folder then exists only if XDG_RUNTIME_DIR is given.
TEST(AppDataFolder, FollowsTheXdgRules)
{
  struct Case
  {
    const char* dataHome;
    const char* home;
    const char* runtime;
    std::optional<std::string> data;
    std::optional<std::string> run;
  };
  const Case cases[] = {
      {"/x/data", "/home/u", "/run/u", "/x/data", "/run/u"},
      {nullptr, "/home/u", nullptr, "/home/u/.local/share", "/home/u/.local/share"},
      {"relative/data", "/home/u", "rel", "/home/u/.local/share", "/home/u/.local/share"},
      {"", "/home/u", "", "/home/u/.local/share", "/home/u/.local/share"},
      {nullptr, nullptr, "/run/u", std::nullopt, "/run/u"},
      {nullptr, "not/absolute", nullptr, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases)
  {
    // A new scope for each case, so every case starts again from the real environment.
    EnvScope env;
    env.Set("XDG_DATA_HOME", c.dataHome);
    env.Set("HOME", c.home);
    env.Set("XDG_RUNTIME_DIR", c.runtime);
    SCOPED_TRACE(std::string(c.dataHome ? c.dataHome : "-") + " " + (c.home ? c.home : "-"));
    auto data = iplug::LocalDataFolder();
    auto run = iplug::RuntimeFolder();
    EXPECT_EQ(data ? std::optional<std::string>(data->string()) : std::nullopt, c.data);
    EXPECT_EQ(run ? std::optional<std::string>(run->string()) : std::nullopt, c.run);
  }
  EnvScope env;
  env.Set("XDG_DATA_HOME", "/d");
  // The settings path is the data folder, then the product name, then settings.ini.
  EXPECT_EQ(iplug::SettingsPath("Product"), std::filesystem::path("/d/Product/settings.ini"));
  env.Set("XDG_DATA_HOME", nullptr);
  env.Set("HOME", nullptr);
  // With neither XDG_DATA_HOME nor HOME set there is no data folder, so there is no settings path
  // either.
  EXPECT_FALSE(iplug::SettingsPath("Product"));
}
