// The sound engine's public boundary: an opaque handle, six plain entry points (and a release),
// and the parameter indices shared by the engine, the plug-in and the editor.
#pragma once

#include <cstdint>

struct Engine;

enum EParams : int
{
  kParamMetalType = 0,
  kParamMetalAmpVolume,
  kParamMetalAmpDecay,
  kParamMetalAmpCurve,
  kParamMetalWidth,
  kParamMetalTone,
  kParamMetalMod,
  kParamMetalFilterFreq,
  kParamMetalFilterWidth,
  kParamMetalFilterEnvDepth,
  kParamNoiseType,
  kParamNoiseVolume,
  kParamNoiseAmpDecay,
  kParamNoiseAmpEnvCurve,
  kParamNoiseStereoWidth,
  kParamNoiseFilterFreq,
  kParamNoiseFilterWidth,
  kParamNoiseFilterEnvDepth,
  kParamClickOnOff,
  kParamClickType,
  kParamClickVolume,
  kParamClickTone,
  kParamClickDecay,
  kParamVovelOnOff,
  kParamVovelType,
  kParamVovelTone,
  kParamVovelEnv,
  kParamVovelAttack,
  kParamVovelDecay,
  kParamRingOnOff,
  kParamRingType,
  kParamRingVol,
  kParamRingTone,
  kParamRingLength,
  kParamResonanceOnOff,
  kParamResonanceVol,
  kParamResonanceType,
  kParamResonanceTone,
  kParamResonanceDecay,
  kParamRingModOnOff,
  kParamRingMod,
  kParamFilterOnOff,
  kParamFilter,
  kParamDriveOnOff,
  kParamDrive,
  kParamMasterVolume,
  kParamPitch,
  kParamNoteIn,
  kParamVelocity,
  kParamPresetCategory,
  kParamPreset,
  kNumParams
};

static_assert(kParamVelocity == 48 && kParamPreset == 50 && kNumParams == 51);

// Builds a new engine. The argument is not used (callers pass their render-buffer capacity).
Engine* engine_create(int unused);

// Releases an engine made by engine_create. Not part of the audio path.
void engine_destroy(Engine* engine);

// Clears every voice's running sound and the global chain's running state; keeps parameters.
void engine_reset(Engine* engine);

// Renders frameCount stereo frames; frames[i] points at two doubles, left then right.
void engine_process(Engine* engine, double** frames, int sampleRate, int frameCount);

// Stores a parameter value; takes effect from the next processed block. The offset is ignored.
void engine_set_param(Engine* engine, int index, double value, int offset);

// Records a note-on (velocity byte 0 included) to be started by the next processed block.
void engine_note_on(Engine* engine, int note, uint8_t velocity, int offset);

// Records a note-off for every voice holding the note. The offset is ignored.
void engine_note_off(Engine* engine, int note, int offset);
