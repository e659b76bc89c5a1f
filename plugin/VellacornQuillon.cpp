/*
 * Implements the plug-in object: construction order, the path of parameter changes and MIDI notes
 * to the engine, block rendering, and the switching of editor control groups. Each engine call
 * made outside a block is queued through ExecuteOnAudioSide as an AudioTask. The task names one of
 * the static Task* functions, which run with this object as context; the render buffer grows the
 * same way. mSentValues keeps the value last handed to the engine for each parameter, so that
 * OnParamChangeUI can later switch a group on the UI thread. The last note-on is packed into one
 * atomic for the trigger button.
 */
#include "VellacornQuillon.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "FactoryPresets.h"
#include "Parameters.h"

namespace
{
constexpr int kInitialRenderCapacity = 8;
constexpr int kInitialNote = 30;
constexpr int kInitialVelocity = 100;

// Each half is cast to 32 bits first so that a negative note cannot spread sign bits into the
// velocity half: PackNote(30, 100) is (100 << 32) | 30.
uint64_t PackNote(int note, int velocity)
{
  return static_cast<uint64_t>(static_cast<uint32_t>(note)) |
         (static_cast<uint64_t>(static_cast<uint32_t>(velocity)) << 32);
}

// The on/off parameters that switch a group of editor controls; "note in" enables its group while off.
struct GroupSwitch
{
  int paramIdx;
  VellacornQuillon::ControlGroup group;
  bool inverted;
};

// This table has one row per ControlGroup, and SwitchAllControlGroups visits it in this order.
constexpr GroupSwitch kGroupSwitches[] = {
    {kParamClickOnOff, VellacornQuillon::ControlGroup::kClick, false},
    {kParamVovelOnOff, VellacornQuillon::ControlGroup::kVovel, false},
    {kParamRingOnOff, VellacornQuillon::ControlGroup::kRing, false},
    {kParamResonanceOnOff, VellacornQuillon::ControlGroup::kResonance, false},
    {kParamRingModOnOff, VellacornQuillon::ControlGroup::kRingMod, false},
    {kParamFilterOnOff, VellacornQuillon::ControlGroup::kFilter, false},
    {kParamDriveOnOff, VellacornQuillon::ControlGroup::kDrive, false},
    {kParamNoteIn, VellacornQuillon::ControlGroup::kPitch, true},
};

// This stays null until SetEditorInstaller runs; while it is null, the constructor installs no
// editor.
VellacornQuillon::EditorInstaller sEditorInstaller = nullptr;
} // namespace

void VellacornQuillon::SetEditorInstaller(EditorInstaller installer)
{
  sEditorInstaller = installer;
}

VellacornQuillon::VellacornQuillon(const iplug::InstanceInfo& /*info*/)
    : iplug::IPlugProcessor(BuildPluginConfiguration(kNumParams, kNumPresets)),
      mLastNoteVelocity(PackNote(kInitialNote, kInitialVelocity)), mRenderCapacity(kInitialRenderCapacity)
{
  // The saved colour-scheme index is loaded before the installer runs further down.
  LoadColorScheme();
  DeclareParameters(*this);
  // The presets are made after the parameters are declared, because each row's values follow
  // parameter index order.
  for (const FactoryPresetRow& row : kFactoryPresets)
    MakePreset(row.name, row.values);
  // The channel count must be set before GrowRenderBuffer, which sizes the sample block by it.
  mChannelCount = 2;
  mEngine.reset(engine_create(mRenderCapacity));
  // mRenderFrames is still null here, so the early return does not apply and the first 8 frames
  // are allocated.
  GrowRenderBuffer(mRenderCapacity);
  if (sEditorInstaller) sEditorInstaller(*this);
  // Reading the preset's state announces every parameter, which is how the engine gets its first values.
  RestorePreset("init");
}

VellacornQuillon::~VellacornQuillon()
{
  // The editor's controls and actions point at this object; they go first. Then no block may run any more
  // before the engine and the buffers are released with the members.
  CloseWindow();
  StopAudioSide();
}

void VellacornQuillon::OnParamChange(int paramIdx, iplug::ParamSource /*source*/, int sampleOffset)
{
  // An index with no parameter is ignored before mSentValues is indexed.
  if (!GetParam(paramIdx)) return;
  const double value = GetParam(paramIdx)->Value();
  // The value is stored before the task is queued, so OnParamChangeUI reads the value the engine
  // is given.
  mSentValues[static_cast<size_t>(paramIdx)].store(value, std::memory_order_release);
  // The value is read when the task runs, so the engine always ends with the parameter's latest value even
  // when changes from several threads cross.
  ExecuteOnAudioSide({&TaskSetParam, this, paramIdx, sampleOffset > 0 ? sampleOffset : 0, 0.0});
  // Editor controls belong to the UI thread; a change elsewhere reaches them through OnParamChangeUI.
  if (IsUIThread() && !IsInAudioBlock()) SwitchControlGroupForValue(paramIdx, value);
}

void VellacornQuillon::OnParamChangeUI(int paramIdx, iplug::ParamSource /*source*/)
{
  // This reads the value sent to the engine, not the parameter's current value.
  if (GetParam(paramIdx))
    SwitchControlGroupForValue(paramIdx,
                               mSentValues[static_cast<size_t>(paramIdx)].load(std::memory_order_acquire));
}

void VellacornQuillon::SwitchControlGroupForValue(int paramIdx, double value)
{
  for (const GroupSwitch& entry : kGroupSwitches)
  {
    if (entry.paramIdx != paramIdx) continue;
    // A value of 1.0 is on and 0.0 is off; "note in" at 1.0 therefore disables the pitch group.
    const bool on = value > 0.5;
    SwitchControlGroup(entry.group, entry.inverted ? !on : on);
    // Each parameter appears once in the table, so the search stops at the first match.
    return;
  }
}

void VellacornQuillon::SwitchAllControlGroups()
{
  // Unlike OnParamChangeUI, this uses each parameter's current value.
  for (const GroupSwitch& entry : kGroupSwitches)
    SwitchControlGroupForValue(entry.paramIdx, GetParam(entry.paramIdx)->Value());
}

void VellacornQuillon::SwitchControlGroup(ControlGroup group, bool enabled)
{
  if (!editor || !controlGroupHook) return;
  controlGroupHook(group, enabled);
}

void VellacornQuillon::GrowRenderBuffer(int nFrames)
{
  // A later call never shrinks the buffer. The first call always allocates, because mRenderFrames
  // is still null.
  if (nFrames <= 0 || (mRenderFrames && nFrames <= mRenderCapacity)) return;
  // The layout is frame-major: with 2 channels, frames[3] points at samples + 6, and channel c of
  // that frame is samples[6 + c].
  auto samples = std::make_unique<double[]>(static_cast<size_t>(nFrames) * mChannelCount);
  auto frames = std::make_unique<double*[]>(static_cast<size_t>(nFrames));
  for (int i = 0; i < nFrames; ++i)
    frames[i] = samples.get() + static_cast<size_t>(i) * mChannelCount;
  // The replaced buffers are released here by the unique_ptr moves.
  mRenderSamples = std::move(samples);
  mRenderFrames = std::move(frames);
  mRenderCapacity = nFrames;
}

void VellacornQuillon::RenderBlock(double** /*inputs*/, double** outputs, int nFrames)
{
  if (nFrames < 0) nFrames = 0;
  // OnReset normally grows the buffer ahead of time; this covers a block longer than the size the
  // host announced.
  if (nFrames > mRenderCapacity) GrowRenderBuffer(nFrames);
  // Only channels that are both rendered and connected are copied, and none when the host passes
  // no outputs.
  const int nChans = outputs ? std::min(mChannelCount, NOutChansConnected()) : 0;
  const double rate = GetSampleRate();
  // The negated test also catches a NaN rate.
  if (!(rate >= 1.0))
  {
    // No usable rate yet: the engine's filters would divide by it.
    for (int ch = 0; ch < nChans; ++ch)
      if (outputs[ch] && nFrames > 0)
        std::memset(outputs[ch], 0, sizeof(double) * static_cast<size_t>(nFrames));
    return;
  }
  // The rate is clamped before the cast and truncated: 44100.7 becomes 44100.
  const int intRate = rate >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(rate);
  engine_process(mEngine.get(), mRenderFrames.get(), intRate, nFrames);
  for (int ch = 0; ch < nChans; ++ch)
  {
    double* out = outputs[ch];
    if (!out) continue;
    // The engine's interleaved frames are split here into the host's per-channel outputs.
    for (int i = 0; i < nFrames; ++i)
      out[i] = mRenderFrames[i][ch];
  }
}

void VellacornQuillon::HandleMidiMessage(const iplug::MidiMessage& msg)
{
  // The high nibble of the status byte gives the message kind: 0x8 is note-off and 0x9 is note-on,
  // on any channel.
  switch (msg.StatusKind())
  {
  case 0x8:
    EngineNoteOff(msg.mData1, msg.mOffset);
    break;
  case 0x9:
    // Velocity 0 stays a note-on: the velocity mode decides what it sounds like.
    EngineNoteOn(msg.mData1, msg.mData2, msg.mOffset);
    // Each note-on is recorded so that the trigger button replays it.
    SetLastNoteAndVelocity(msg.mData1, msg.mData2);
    break;
  default:
    break;
  }
}

void VellacornQuillon::OnReset()
{
  const int maxFrames = GetBlockSize();
  // Growing the buffer through a task keeps it from being replaced while a block is running.
  if (maxFrames > 0) ExecuteOnAudioSide({&TaskGrowRenderBuffer, this, maxFrames, 0, 0.0});
}

void VellacornQuillon::OnUIClose()
{
  editor = nullptr;
}

VellacornQuillon::NoteAndVelocity VellacornQuillon::GetLastNoteAndVelocity() const
{
  // A single load gives a note and a velocity that came from the same note-on.
  const uint64_t packed = mLastNoteVelocity.load(std::memory_order_acquire);
  return {static_cast<int>(static_cast<uint32_t>(packed)),
          static_cast<int>(static_cast<uint32_t>(packed >> 32))};
}

void VellacornQuillon::SetLastNoteAndVelocity(int note, int velocity)
{
  mLastNoteVelocity.store(PackNote(note, velocity), std::memory_order_release);
}

void VellacornQuillon::EngineNoteOn(int note, uint8_t velocity, int offset)
{
  ExecuteOnAudioSide({&TaskNoteOn, this, note, offset, static_cast<double>(velocity)});
}

void VellacornQuillon::EngineNoteOff(int note, int offset)
{
  ExecuteOnAudioSide({&TaskNoteOff, this, note, offset, 0.0});
}

void VellacornQuillon::EngineReset()
{
  ExecuteOnAudioSide({&TaskReset, this, 0, 0, 0.0});
}

void VellacornQuillon::TriggerPress()
{
  const NoteAndVelocity last = GetLastNoteAndVelocity();
  // The velocity is taken as its low 8 bits: a stored 300 plays as 44.
  EngineNoteOn(last.note, static_cast<uint8_t>(last.velocity & 0xFF), 0);
}

void VellacornQuillon::TriggerRelease()
{
  EngineNoteOff(GetLastNote(), 0);
}

void VellacornQuillon::SelectCategoryPreset(int category, int index)
{
  // Without an editor holding a preset bar nothing happens at all, not even the engine resets.
  if (!editor || !presetBarHook) return;
  // When the preset bar rejects the choice, the engine is neither reset nor resent anything.
  if (!presetBarHook(category, index)) return;
  EngineReset();
  ResendAllParams();
  // Category and index are stored as value / 100 in normalised form: category 3 becomes 0.03,
  // which on the 0..100 range is 3.
  const int bookkeeping[2][2] = {{kParamPresetCategory, category}, {kParamPreset, index}};
  for (const auto& entry : bookkeeping)
  {
    iplug::IParam* param = GetParam(entry[0]);
    param->SetNormalized(entry[1] / 100.0);
    NotifyHostOfParamValue(entry[0], entry[1] / 100.0);
    // The offset -1 becomes 0 in OnParamChange.
    OnParamChange(entry[0], iplug::kSourceUI, -1);
  }
  EngineReset();
}

void VellacornQuillon::ResendAllParams()
{
  for (int i = 0; i < NParams(); ++i)
  {
    iplug::IParam* param = GetParam(i);
    // Setting the parameter to its own value passes it back through Set, keeping it within the
    // parameter's rules.
    param->Set(param->Value());
    NotifyHostOfParamValue(i, param->GetNormalized());
    OnParamChange(i, iplug::kSourceUI, -1);
  }
}

void VellacornQuillon::TaskSetParam(void* context, const iplug::AudioTask& task)
{
  auto* self = static_cast<VellacornQuillon*>(context);
  // The value is read when the task runs, not when it was queued.
  engine_set_param(self->mEngine.get(), task.i0, self->GetParam(task.i0)->Value(), task.i1);
}

void VellacornQuillon::TaskNoteOn(void* context, const iplug::AudioTask& task)
{
  auto* self = static_cast<VellacornQuillon*>(context);
  // The velocity travels in the task's double field.
  engine_note_on(self->mEngine.get(), task.i0, static_cast<uint8_t>(task.d), task.i1);
}

void VellacornQuillon::TaskNoteOff(void* context, const iplug::AudioTask& task)
{
  auto* self = static_cast<VellacornQuillon*>(context);
  engine_note_off(self->mEngine.get(), task.i0, task.i1);
}

void VellacornQuillon::TaskReset(void* context, const iplug::AudioTask& /*task*/)
{
  engine_reset(static_cast<VellacornQuillon*>(context)->mEngine.get());
}

void VellacornQuillon::TaskGrowRenderBuffer(void* context, const iplug::AudioTask& task)
{
  static_cast<VellacornQuillon*>(context)->GrowRenderBuffer(task.i0);
}
