#include "AppPreferences.h"

#include "IPlugAPPHost.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace iplug
{

namespace
{

struct DriverLabel
{
  const char* name;
  const char* label;
};

constexpr DriverLabel kDriverLabels[] = {{"jack", "JACK"}, {"pulse", "PulseAudio"}, {"alsa", "ALSA"}};

// Rates offered when a device lists none of its own.
constexpr unsigned kCommonRates[] = {44100, 48000, 88200, 96000};
constexpr int kBufferSizes[] = {32, 64, 128, 256, 512, 1024, 2048, 4096};

constexpr const char* kFieldNames[kNumPreferenceFields] = {"audio driver", "output device", "sample rate",
                                                           "buffer size",  "MIDI input",    "MIDI output"};

size_t Index(PreferenceField field)
{
  return static_cast<size_t>(field);
}

template <typename T> void SortUnique(std::vector<T>& values)
{
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
}

std::string DriverLabelOf(const std::string& name)
{
  for (const DriverLabel& d : kDriverLabels)
    if (name == d.name) return d.label;
  return name;
}

} // namespace

AppPreferences::AppPreferences(IPlugAPPHost& host, std::string productName)
    : mHost(host), mProductName(std::move(productName))
{
  Refresh();
}

const char* AppPreferences::FieldName(PreferenceField field)
{
  return kFieldNames[Index(field)];
}

std::string FileNamesOnly(const std::string& text)
{
  std::string shortened;
  size_t i = 0;
  while (i < text.size())
  {
    const bool pathStarts = text[i] == '/' && (i == 0 || text[i - 1] == ' ');
    if (!pathStarts)
    {
      shortened += text[i++];
      continue;
    }
    // A path runs to the ": " or the end of the line that follows it.
    size_t end = text.find(": ", i);
    if (end == std::string::npos) end = text.size();
    const std::string path = text.substr(i, end - i);
    const size_t slash = path.find_last_of('/');
    shortened += slash + 1 < path.size() ? path.substr(slash + 1) : path;
    i = end;
  }
  return shortened;
}

void AppPreferences::Refresh(bool relistDevices)
{
  // Taken first, so that a change while the lists are made is seen at the next look.
  mSeenChanges = mHost.DeviceChanges();
  for (auto& list : mChoices)
    list.clear();
  const AppSettings& settings = mHost.Settings();

  auto& drivers = mChoices[Index(PreferenceField::kDriver)];
  for (const std::string& name : mHost.AudioDrivers())
    drivers.push_back({DriverLabelOf(name), name});
  Select(PreferenceField::kDriver, mHost.DriverName());

  // Devices, and the rates of the one in use, of the driver that is open.
  std::vector<AudioDeviceInfo> devices;
  if (!relistDevices)
    devices = mHost.ListedOutputDevices();
  else if (!mHost.DriverName().empty())
    devices = mHost.OutputDevicesOf(mHost.DriverName());
  const AudioDeviceInfo* inUse = nullptr;
  for (const AudioDeviceInfo& d : devices)
  {
    mChoices[Index(PreferenceField::kDevice)].push_back({d.name, d.name});
    if (d.name == mHost.DeviceName()) inUse = &d;
  }
  Select(PreferenceField::kDevice, mHost.DeviceName());

  // What runs, or what the settings ask for, is always among the choices, so that the window can show it;
  // settings that name no rate while nothing runs have none to show.
  const unsigned rate = mHost.AudioRunning() ? static_cast<unsigned>(mHost.SampleRate())
                                             : static_cast<unsigned>(settings.sampleRate);
  std::vector<unsigned> rates;
  if (inUse && !inUse->sampleRates.empty())
    rates = inUse->sampleRates;
  else
    rates.assign(std::begin(kCommonRates), std::end(kCommonRates));
  if (rate != 0) rates.push_back(rate);
  SortUnique(rates);
  for (unsigned r : rates)
    mChoices[Index(PreferenceField::kSampleRate)].push_back({std::to_string(r) + " Hz", std::to_string(r)});
  Select(PreferenceField::kSampleRate, rate != 0 ? std::to_string(rate) : "");

  // A server (JACK) or a device may run another size than the one asked for: the field shows the running one.
  const bool running = mHost.AudioRunning();
  const int frames = running ? mHost.BufferFrames() : settings.bufferSize;
  std::vector<int> sizes(std::begin(kBufferSizes), std::end(kBufferSizes));
  sizes.push_back(settings.bufferSize);
  sizes.push_back(frames);
  SortUnique(sizes);
  for (int size : sizes)
    mChoices[Index(PreferenceField::kBufferSize)].push_back(
        {std::to_string(size) + " frames", std::to_string(size)});
  Select(PreferenceField::kBufferSize, std::to_string(frames));

  ListPorts(PreferenceField::kMidiIn, mHost.MidiSources(), settings.midiIn);
  ListPorts(PreferenceField::kMidiOut, mHost.MidiDestinations(), settings.midiOut);

  if (running)
  {
    const std::string driver = mHost.DriverName();
    mStatus = DriverLabelOf(driver) + " \"" + mHost.DeviceName() + "\", " +
              std::to_string(static_cast<int>(mHost.SampleRate())) + " Hz, " + std::to_string(frames) +
              " frames";
    if (frames != settings.bufferSize)
      mStatus += driver == "jack" ? " (set by the server)" : " (set by the device)";
  }
  else
    mStatus = "no audio: " + mHost.AudioError();
  const std::string warning = mHost.AudioWarning();
  if (running && !warning.empty()) mStatus += "\n" + warning;
  const std::string midiError = mHost.MidiInputError();
  if (!midiError.empty()) mStatus += "\nno MIDI input: " + midiError;
  // A line is cut to the box's width: the reason must not go behind a long folder.
  const std::string saveError = mHost.SaveError();
  if (!saveError.empty()) mStatus += "\n" + FileNamesOnly(saveError);
}

bool AppPreferences::FollowHost()
{
  if (ChoiceRunning() || mHost.DeviceChanges() == mSeenChanges) return false;
  Refresh(false);
  return true;
}

void AppPreferences::ListPorts(PreferenceField field, const std::vector<std::string>& ports,
                               const std::string& inUse)
{
  auto& list = mChoices[Index(field)];
  list.push_back({"none", ""});
  for (const std::string& port : ports)
    if (port.rfind(mProductName, 0) != 0) list.push_back({port, port});
  // A port the settings name that is not there now stays visible, so that choosing it again is possible.
  const bool listed = std::any_of(list.begin(), list.end(), [&](const auto& c) { return c.value == inUse; });
  if (!listed) list.push_back({inUse + " (absent)", inUse});
  Select(field, inUse);
}

void AppPreferences::Select(PreferenceField field, const std::string& value)
{
  const auto& list = mChoices[Index(field)];
  int selected = -1;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].value == value) selected = static_cast<int>(i);
  mSelected[Index(field)] = selected;
}

const std::vector<PreferenceChoice>& AppPreferences::Choices(PreferenceField field) const
{
  return mChoices[Index(field)];
}

int AppPreferences::Selected(PreferenceField field) const
{
  return mSelected[Index(field)];
}

std::string AppPreferences::SelectedLabel(PreferenceField field) const
{
  const int i = Selected(field);
  return i < 0 ? "-" : mChoices[Index(field)][static_cast<size_t>(i)].label;
}

AppPreferences::~AppPreferences()
{
  // Nothing lists once the window has gone: its client goes with it.
  mHost.EndListing();
}

bool AppPreferences::Choose(PreferenceField field, int index)
{
  if (!StartChoice(field, index)) return false;
  while (!mChoice->done.load(std::memory_order_acquire))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return Finished();
}

bool AppPreferences::FinishChoice(bool* applied)
{
  if (!mChoice || !mChoice->done.load(std::memory_order_acquire)) return false;
  const bool ok = Finished();
  if (applied) *applied = ok;
  return true;
}

bool AppPreferences::Finished()
{
  const bool ok = mChoice->applied;
  mChoice.reset();
  // The host has just listed the devices to open the stream: the same list serves.
  Refresh(false);
  return ok;
}

bool AppPreferences::StartChoice(PreferenceField field, int index)
{
  const auto& list = mChoices[Index(field)];
  if (mChoice || index < 0 || index >= static_cast<int>(list.size())) return false;
  const std::string value = list[static_cast<size_t>(index)].value;
  AppSettings settings = mHost.Settings();
  switch (field)
  {
  case PreferenceField::kDriver:
    settings.driver = value;
    settings.device.clear();
    break;
  case PreferenceField::kDevice:
    settings.device = value;
    break;
  case PreferenceField::kSampleRate:
    settings.sampleRate = std::stoi(value);
    break;
  case PreferenceField::kBufferSize:
    settings.bufferSize = std::stoi(value);
    break;
  case PreferenceField::kMidiIn:
    settings.midiIn = value;
    break;
  case PreferenceField::kMidiOut:
    settings.midiOut = value;
    break;
  }
  mChoice = mHost.StartApplying(settings);
  return mChoice != nullptr;
}

} // namespace iplug
