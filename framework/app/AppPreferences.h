// What the preferences window shows and changes: for each of the audio driver, output device, sample rate,
// buffer size, MIDI input and MIDI output, the list of choices and the one in use; a choice is applied to the
// running host at once and written to the settings file. Knows nothing of drawing, so it is tested without a
// display.
#pragma once

#include "AppSettings.h"
#include "IPlugAPPHost.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace iplug
{

enum class PreferenceField
{
  kDriver,
  kDevice,
  kSampleRate,
  kBufferSize,
  kMidiIn,
  kMidiOut,
};
inline constexpr int kNumPreferenceFields = 6;

struct PreferenceChoice
{
  std::string label; // what the window shows
  std::string value; // what the settings file holds
};

// Every method is [ui-thread].
class AppPreferences
{
public:
  // Lists everything at once; `productName` is left out of the MIDI port lists (our own ports).
  AppPreferences(IPlugAPPHost& host, std::string productName);
  // Returns at once: a choice still being applied runs on in the host, which outlives this object and waits
  // for it before it is deleted itself.
  ~AppPreferences();
  AppPreferences(const AppPreferences&) = delete;
  AppPreferences& operator=(const AppPreferences&) = delete;

  // The caption of a field, as the window shows it.
  static const char* FieldName(PreferenceField field);

  // Lists the drivers, devices, rates and ports again from the host; without `relistDevices` the devices are
  // those the host listed when it last opened the stream (listing is slow on JACK).
  void Refresh(bool relistDevices = true);
  const std::vector<PreferenceChoice>& Choices(PreferenceField field) const;
  // The index of the choice in use, -1 when none is (no device).
  int Selected(PreferenceField field) const;
  // The label of the choice in use, or a dash.
  std::string SelectedLabel(PreferenceField field) const;

  // Starts applying the choice at `index` through the host (stream restart, MIDI reconnection, settings
  // written) on a thread of the host's, so that the UI thread goes on while a JACK client closes and opens;
  // the caller then uses neither the host nor this object, Choices() and Selected() aside, until
  // FinishChoice() says it is done. A new driver starts on its default device. False when the index is out of
  // range or a choice is still being applied (one a closed window started, too).
  bool StartChoice(PreferenceField field, int index);
  bool ChoiceRunning() const { return mChoice != nullptr; }
  // Once the started choice is applied: lists everything again and returns true, with `applied` false when
  // the host could not apply it (Status() then says why). False while it runs, or when none was started.
  bool FinishChoice(bool* applied = nullptr);
  // StartChoice, then waits for it and finishes it. False when it could not start or be applied.
  bool Choose(PreferenceField field, int index);

  // Lists everything again, without relisting devices, when the host has opened or closed a stream or a port
  // since the last listing (a server that went away or came back, the watcher's reconnection), and says
  // whether it did. Cheap when nothing changed. Does nothing while a choice is being applied.
  bool FollowHost();

  // One line on the audio in use ("JACK \"system\", 48000 Hz, 512 frames", with "(set by the server)" when
  // it runs another buffer size than the one chosen) or on why there is none; then, each on a line of its
  // own: what is wrong while it plays (its device gone), why there is no MIDI input, and why the settings
  // file could not be written (with file names, not their folders), while each holds.
  const std::string& Status() const { return mStatus; }

private:
  // After the worker has ended: lists again and returns whether the choice was applied.
  bool Finished();
  void Select(PreferenceField field, const std::string& value);
  void ListPorts(PreferenceField field, const std::vector<std::string>& ports, const std::string& inUse);

  IPlugAPPHost& mHost;
  std::string mProductName;
  std::array<std::vector<PreferenceChoice>, kNumPreferenceFields> mChoices;
  std::array<int, kNumPreferenceFields> mSelected{};
  std::string mStatus;
  unsigned mSeenChanges = 0; // the host's device changes when the lists were made
  std::shared_ptr<const IPlugAPPHost::AppliedSettings> mChoice; // a started choice, until it is finished
};

// `text` with every absolute path that follows a space (or opens it) cut to its file name. [any-thread]
std::string FileNamesOnly(const std::string& text);

} // namespace iplug
