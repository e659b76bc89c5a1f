/*
 * Owns the parameters and the editor, creates and lays out the editor on demand, and carries
 * parameter values to it. Editor calls happen only on the UI thread. Other threads record changes
 * either in an ordered queue fed from audio or in per-parameter pending flags. OnEditorTimer
 * drains the queue, then the flags, then the MIDI and system-exclusive queues, on the UI thread.
 */
#include "IEditorDelegate.h"

namespace iplug
{

// The constructing thread becomes the UI thread, and a negative count gives no parameters.
IEditorDelegate::IEditorDelegate(int nParams) : mUIThread(std::this_thread::get_id())
{
  const int count = nParams > 0 ? nParams : 0;
  mParams.reserve(count);
  for (int i = 0; i < count; ++i)
    mParams.push_back(std::make_unique<IParam>());
  // The flag array has at least one element, and each parameter's flag starts at kNoChange.
  mPendingUISource = std::make_unique<std::atomic<int>[]>(count > 0 ? count : 1);
  for (int i = 0; i < count; ++i)
    mPendingUISource[i].store(kNoChange, std::memory_order_relaxed);
}

IEditorDelegate::~IEditorDelegate()
{
  // The editor's controls may still point at this object: delete the editor while the object is whole.
  CloseWindow();
}

IParam* IEditorDelegate::GetParam(int paramIdx) const
{
  if (paramIdx < 0 || paramIdx >= NParams()) return nullptr;
  return mParams[paramIdx].get();
}

void IEditorDelegate::OnMidiMsgUI(const MidiMessage& msg)
{
  if (mEditor) mEditor->OnMidiMsgUI(msg);
}

void IEditorDelegate::OnSysexMsgUI(const SysExData& data)
{
  if (mEditor) mEditor->OnSysexMsgUI(data);
}

void IEditorDelegate::SetEditorFunctions(MakeEditorFunc makeEditor, LayoutEditorFunc layoutEditor)
{
  mMakeEditor = std::move(makeEditor);
  mLayoutEditor = std::move(layoutEditor);
}

IEditor* IEditorDelegate::CreateUI()
{
  // A second call returns the open editor without running the layout or OnUIOpen again.
  if (mEditor) return mEditor.get();
  if (!mMakeEditor) return nullptr;
  mEditor.reset(mMakeEditor());
  if (!mEditor) return nullptr;
  mEditor->SetDelegate(this);
  if (mLayoutEditor) mLayoutEditor(mEditor.get());
  OnUIOpen();
  SendAllParamValuesToEditor();
  return mEditor.get();
}

void* IEditorDelegate::OpenWindow(void* parent)
{
  IEditor* editor = CreateUI();
  if (!editor) return nullptr;
  if (mWindowOpen) editor->CloseWindow();
  void* handle = editor->OpenWindow(parent);
  mWindowOpen = handle != nullptr;
  return handle;
}

void IEditorDelegate::CloseWindow()
{
  if (!mEditor) return;
  if (mWindowOpen) mEditor->CloseWindow();
  mWindowOpen = false;
  OnUIClose();
  // OnUIClose runs while the editor still exists, and reset then deletes it.
  mEditor.reset();
}

void IEditorDelegate::RunLayout()
{
  if (!mEditor || !mLayoutEditor) return;
  mLayoutEditor(mEditor.get());
  SendAllParamValuesToEditor();
}

void IEditorDelegate::SendParamValueToEditor(int paramIdx, double normalizedValue)
{
  // Off the UI thread the editor is not touched: only the flag is set, the value passed is
  // dropped, and the timer later shows the value current at that time.
  if (!IsUIThread())
  {
    DeferParamChangeToUI(paramIdx, kSourceEditorDelegate);
    return;
  }
  if (mEditor && GetParam(paramIdx)) mEditor->SendParamValueFromDelegate(paramIdx, normalizedValue);
}

void IEditorDelegate::SendAllParamValuesToEditor()
{
  if (!IsUIThread())
  {
    for (int i = 0; i < NParams(); ++i)
      DeferParamChangeToUI(i, kSourceEditorDelegate);
    return;
  }
  if (!mEditor) return;
  for (int i = 0; i < NParams(); ++i)
    mEditor->SendParamValueFromDelegate(i, mParams[i]->GetNormalized());
}

void IEditorDelegate::DeferParamChangeToUI(int paramIdx, ParamSource source)
{
  if (paramIdx < 0 || paramIdx >= NParams()) return;
  mPendingUISource[paramIdx].store(static_cast<int>(source), std::memory_order_release);
}

void IEditorDelegate::QueueParamChangeToUIFromAudio(int paramIdx, ParamSource source)
{
  if (paramIdx < 0 || paramIdx >= NParams()) return;
  // When the queue is full the change falls back to the flag, so it is shown after the queued ones
  // but not lost.
  if (!mParamChangesToUI.Push({paramIdx, source})) DeferParamChangeToUI(paramIdx, source);
}

bool IEditorDelegate::SendMidiMsgToUI(const MidiMessage& msg)
{
  return mMidiToUI.Push(msg);
}

bool IEditorDelegate::SendSysexMsgToUI(const SysExData& data)
{
  return mSysExToUI.Push(data);
}

void IEditorDelegate::OnEditorTimer()
{
  // The current value is shown rather than the one at the time of the change: the editor only ever needs the
  // latest, and a value read now can never be older than one queued earlier.
  ParamToUI change;
  // Queued changes run first, in order. A parameter that is both queued and flagged is shown and
  // reported twice.
  while (mParamChangesToUI.Pop(change))
  {
    SendParamValueToEditor(change.paramIdx, mParams[change.paramIdx]->GetNormalized());
    OnParamChangeUI(change.paramIdx, change.source);
  }
  for (int i = 0; i < NParams(); ++i)
  {
    // exchange reads and clears the flag in one step, so a change stored after the read stays
    // pending for the next call.
    const int source = mPendingUISource[i].exchange(kNoChange, std::memory_order_acq_rel);
    if (source == kNoChange) continue;
    SendParamValueToEditor(i, mParams[i]->GetNormalized());
    OnParamChangeUI(i, static_cast<ParamSource>(source));
  }
  MidiMessage msg;
  while (mMidiToUI.Pop(msg))
    OnMidiMsgUI(msg);
  SysExData data;
  while (mSysExToUI.Pop(data))
    OnSysexMsgUI(data);
}

void IEditorDelegate::SetParamFromEditor(int paramIdx, double normalizedValue)
{
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  param->SetNormalized(normalizedValue);
  OnParamChange(paramIdx, kSourceUI, -1);
}

} // namespace iplug
