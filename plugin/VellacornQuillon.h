// The instrument's plug-in object: owns the sound engine and its render buffer, and turns blocks, MIDI notes
// and parameter changes into engine calls.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "IPlugProcessor.h"
#include "PluginConfiguration.h"
#include "engine.h"

namespace iplug::igraphics
{
class IGraphics;
}

inline constexpr int kNumPresets = 143;

// The configuration record of the instrument for nParams parameters and nPresets factory presets.
iplug::PluginConfiguration BuildPluginConfiguration(int nParams, int nPresets);

class VellacornQuillon : public iplug::IPlugProcessor
{
public:
  // The editor's groups of controls that an on/off parameter enables or disables.
  enum class ControlGroup
  {
    kClick,     // "click on/off"
    kVovel,     // "vovel on/off"
    kRing,      // "ring on/off"
    kResonance, // "resonance on/off"
    kRingMod,   // "ring mod on/off"
    kFilter,    // "filter on/off"
    kDrive,     // "drive on/off"
    kPitch,     // base-frequency knob: enabled while "note in" is off
  };

  // Filled by the editor: enables or disables one group's controls in `editor`. [ui-thread]
  using ControlGroupHook = std::function<void(ControlGroup group, bool enabled)>;
  // Filled by the editor: shows a category and preset choice on the open editor's preset bar; returns false
  // (and changes nothing) when the editor holds no preset bar. [ui-thread]
  using PresetBarHook = std::function<bool(int category, int index)>;

  static constexpr int kColorSchemeCount = 6;

  // [ui-thread] Configuration, colour scheme, parameters, factory presets, engine and render buffer, the
  // editor installer (see SetEditorInstaller), then the preset "init", which gives the engine its values.
  explicit VellacornQuillon(const iplug::InstanceInfo& info);
  // [ui-thread, processing stopped] Releases the engine and the render buffer.
  ~VellacornQuillon() override;

  // ---- Framework overrides ----
  // Sends the parameter's current plain value to the engine (offset max(sampleOffset, 0)), then switches the
  // matching control group (on the UI thread directly; elsewhere OnParamChangeUI follows). Ignores an index
  // outside 0..50. The control groups follow the values sent this way only: a host that sets a value on its
  // controller side alone does not reach the engine, and the editor must not show a section the engine has
  // off as enabled.
  void OnParamChange(int paramIdx, iplug::ParamSource source, int sampleOffset) override;
  // [ui-thread] Switches the control group of an on/off parameter changed on another thread, from the value
  // last sent to the engine.
  void OnParamChangeUI(int paramIdx, iplug::ParamSource source) override;
  // [audio-thread] engine_process into the frame-major buffer, then copied to the outputs.
  void RenderBlock(double** inputs, double** outputs, int nFrames) override;
  // [audio-thread] Note-on (any channel) -> engine_note_on and last note; note-off -> engine_note_off; all
  // else ignored.
  void HandleMidiMessage(const iplug::MidiMessage& msg) override;
  // [non-audio thread] Grows the render buffer to the host's maximum block size ahead of processing.
  void OnReset() override;
  // [ui-thread] The editor is going away: `editor` becomes null.
  void OnUIClose() override;

  // ---- Last note for the trigger button [any-thread] ----
  // Note and velocity of the latest MIDI note-on (30 and 100 before any), read together.
  struct NoteAndVelocity
  {
    int note;
    int velocity;
  };
  NoteAndVelocity GetLastNoteAndVelocity() const;
  int GetLastNote() const { return GetLastNoteAndVelocity().note; }
  int GetLastVelocity() const { return GetLastNoteAndVelocity().velocity; }

  // ---- Engine calls from any thread (in order, never overlapping a block) [any-thread] ----
  void EngineNoteOn(int note, uint8_t velocity, int offset);
  void EngineNoteOff(int note, int offset);
  void EngineReset();
  // The trigger button's press and release: note-on of the last note at the low 8 bits of the last velocity,
  // and note-off of the last note, both with offset 0. [ui-thread]
  void TriggerPress();
  void TriggerRelease();

  // ---- Control groups [ui-thread]: do nothing while no editor is open or no hook is set ----
  void SetClickGroupEnabled(bool enabled) { SwitchControlGroup(ControlGroup::kClick, enabled); }
  void SetVovelGroupEnabled(bool enabled) { SwitchControlGroup(ControlGroup::kVovel, enabled); }
  void SetRingGroupEnabled(bool enabled) { SwitchControlGroup(ControlGroup::kRing, enabled); }
  void SetResonanceGroupEnabled(bool enabled) { SwitchControlGroup(ControlGroup::kResonance, enabled); }
  void SetRingModKnobEnabled(bool enabled) { SwitchControlGroup(ControlGroup::kRingMod, enabled); }
  void SetFilterKnobEnabled(bool enabled) { SwitchControlGroup(ControlGroup::kFilter, enabled); }
  void SetDriveKnobEnabled(bool enabled) { SwitchControlGroup(ControlGroup::kDrive, enabled); }
  void SetPitchKnobEnabled(bool enabled) { SwitchControlGroup(ControlGroup::kPitch, enabled); }
  ControlGroupHook controlGroupHook;
  // The switch that a value of an on/off parameter (18, 23, 29, 34, 39, 41, 43 or 47) calls: on means
  // value > 0.5, and "note in" enables its knob while off. Other indices do nothing.
  void SwitchControlGroupForValue(int paramIdx, double value);
  // Every group from its parameter's current value, in table order: the end of an editor layout.
  void SwitchAllControlGroups();

  // ---- Preset selection by category [ui-thread] ----
  // After the caller recalled the chosen factory preset: with an open editor whose preset bar accepts the
  // choice (presetBarHook), resets the engine, resends every parameter, records category and index in the
  // two bookkeeping parameters (telling the host), and resets the engine again. Otherwise nothing happens.
  void SelectCategoryPreset(int category, int index);
  // Every parameter, in index order: constrained, the host told its normalised value,
  // OnParamChange(kSourceUI).
  void ResendAllParams();
  PresetBarHook presetBarHook;

  // ---- Colour scheme [ui-thread] ----
  // <data>/quillon_color_scheme.txt, <data> = $XDG_DATA_HOME when absolute, else $HOME/.local/share; empty
  // when neither is known.
  static std::string GetColorSchemeFilePath();
  // Reads the index from the file ("%d"); keeps the current index when the file is missing or holds no
  // number.
  void LoadColorScheme();
  // Writes the index as decimal text through a temporary file renamed over the old one.
  void SaveColorScheme();
  int colorSchemeIndex = 0;
  const int colorSchemeCount = kColorSchemeCount;

  // The open editor (not owned): set by the editor layout on every run, null while no editor is open.
  iplug::igraphics::IGraphics* editor = nullptr;

  // ---- Inspection ----
  // [audio-thread, or while processing is stopped] Frames the render buffer holds.
  int GetRenderCapacity() const { return mRenderCapacity; }
  // [any-thread] The engine handle; call it only through the Engine* methods above off the audio thread.
  Engine* GetEngine() const { return mEngine.get(); }

  // ---- Editor installation ----
  // A function that gives a new plug-in object its editor (SetEditorFunctions and the hooks above). The
  // deliverable that links the editor sets it once, before creating plug-in objects; the constructor runs it.
  using EditorInstaller = void (*)(VellacornQuillon& plugin);
  static void SetEditorInstaller(EditorInstaller installer);

private:
  void SwitchControlGroup(ControlGroup group, bool enabled);
  void GrowRenderBuffer(int nFrames);
  void SetLastNoteAndVelocity(int note, int velocity);

  static void TaskSetParam(void* context, const iplug::AudioTask& task);
  static void TaskNoteOn(void* context, const iplug::AudioTask& task);
  static void TaskNoteOff(void* context, const iplug::AudioTask& task);
  static void TaskReset(void* context, const iplug::AudioTask& task);
  static void TaskGrowRenderBuffer(void* context, const iplug::AudioTask& task);

  // Per parameter, the plain value OnParamChange last handed to the engine.
  std::array<std::atomic<double>, kNumParams> mSentValues{};
  // Note in the low 32 bits, velocity in the high 32: one atomic so a reader never mixes two note-ons.
  std::atomic<uint64_t> mLastNoteVelocity;
  int mRenderCapacity = 8;
  struct EngineRelease
  {
    void operator()(Engine* engine) const { engine_destroy(engine); }
  };
  std::unique_ptr<Engine, EngineRelease> mEngine;
  std::unique_ptr<double[]> mRenderSamples; // mRenderCapacity * mChannelCount doubles, frame-major
  std::unique_ptr<double*[]> mRenderFrames; // mRenderCapacity pointers into mRenderSamples
  int mChannelCount = 2;
};
