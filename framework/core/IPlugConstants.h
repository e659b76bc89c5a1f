// Small shared vocabulary of the plug-in framework: where a parameter change came from, which wrapper hosts
// the plug-in, and the fixed sizes of the queues between threads.
#pragma once

namespace iplug
{

// The origin of a parameter change, handed to OnParamChange.
enum ParamSource : int
{
  kSourceReset = 0,
  kSourceHost,
  kSourcePreset,
  kSourceUI,
  kSourceEditorDelegate,
  kSourceRecompile,
  kSourceUnknown,
  kNumParamSources
};

// The framework's text for a source: "Reset", "Host", "Preset", "UI", "Editor Delegate", "Recompile",
// "Unknown"; values outside the enumeration give "Unknown". [any-thread]
const char* ParamSourceText(ParamSource source);

// Which wrapper drives the plug-in object.
enum EAPI : int
{
  kAPIUnknown = 0,
  kAPIVST3,
  kAPIAPP
};

// Capacities of the single-producer single-consumer queues between threads. A full queue drops the message.
inline constexpr int kMidiFromDeviceQueueSize = 32;   // device MIDI input thread -> audio thread
inline constexpr int kSysExFromDeviceQueueSize = 4;   // device MIDI input thread -> audio thread
inline constexpr int kMidiFromEditorQueueSize = 32;   // UI thread -> audio thread
inline constexpr int kSysExFromEditorQueueSize = 4;   // UI thread -> audio thread
inline constexpr int kParamChangeToUIQueueSize = 512; // audio thread -> UI thread
inline constexpr int kMidiToUIQueueSize = 32;         // audio thread -> UI thread
inline constexpr int kSysExToUIQueueSize = 4;         // audio thread -> UI thread
inline constexpr int kMaxSysExBytes = 512;

// How often the UI side drains the queues towards the editor.
inline constexpr int kEditorTimerMs = 20;

} // namespace iplug
