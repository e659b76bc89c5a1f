// The UI-facing side of a plug-in object: its parameters, its editor's creation, layout and lifetime, and the
// road of parameter values between the editor and the rest of the plug-in.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "IEditor.h"
#include "IParam.h"
#include "IPlugConstants.h"
#include "IPlugQueue.h"
#include "MidiMessage.h"

namespace iplug
{

// Root base of every plug-in object. Owns the parameter objects and the open editor.
//
// Threads: the "UI thread" is the thread that constructed the object (a wrapper may rebind it with
// SetUIThread). Editor objects are touched only there. Parameter changes made on other threads reach the
// editor through the queues below, drained by OnEditorTimer on the UI thread.
class IEditorDelegate
{
public:
  using MakeEditorFunc = std::function<IEditor*()>;
  using LayoutEditorFunc = std::function<void(IEditor*)>;

  explicit IEditorDelegate(int nParams);
  virtual ~IEditorDelegate();
  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

  // ---- Hooks for the plug-in class ----

  // Called after parameter paramIdx has taken its new value. [ui-thread] for kSourceReset, kSourceUI and a
  // factory-preset recall; [audio-thread] for kSourceHost; any thread for a host's state restore
  // (kSourcePreset). sampleOffset is -1 when the change has no place in a block.
  virtual void OnParamChange(int /*paramIdx*/, ParamSource /*source*/, int /*sampleOffset*/) {}
  // [ui-thread] Called by OnEditorTimer for a parameter that changed on another thread (host automation, a
  // state restore off the UI thread), so UI-only consequences of a change can follow it there.
  virtual void OnParamChangeUI(int /*paramIdx*/, ParamSource /*source*/) {}
  // [ui-thread] The editor has been created and laid out (CreateUI) / is about to be deleted (CloseWindow).
  virtual void OnUIOpen() {}
  virtual void OnUIClose() {}
  // [ui-thread] Messages the audio side passed on to the editor (forwarded to the open editor by default).
  virtual void OnMidiMsgUI(const MidiMessage& msg);
  virtual void OnSysexMsgUI(const SysExData& data);

  // ---- Parameters ----

  // [any-thread] Number of parameters, fixed at construction.
  int NParams() const { return static_cast<int>(mParams.size()); }
  // [any-thread] The parameter at idx; null outside 0..NParams()-1.
  IParam* GetParam(int paramIdx) const;

  // ---- Editor creation and lifetime [ui-thread] ----

  // Sets the creation function (returns a new editor the framework then owns) and the layout function (fills
  // an editor with controls; runs on every new editor and on every RunLayout).
  void SetEditorFunctions(MakeEditorFunc makeEditor, LayoutEditorFunc layoutEditor);
  bool HasEditorFunctions() const { return static_cast<bool>(mMakeEditor); }
  // Creates the editor when none is open: creation function, SetDelegate, layout function, OnUIOpen, then
  // every parameter's normalised value is sent to it. Returns the open editor (null without a creation
  // function or when it returned null).
  IEditor* CreateUI();
  // CreateUI, then the editor's OpenWindow(parent). Returns the editor's native window, or null.
  void* OpenWindow(void* parent);
  // Closes the window if one is open, runs OnUIClose and deletes the editor. Safe when none is open.
  void CloseWindow();
  // Runs the layout function again on the open editor and sends every parameter's value to it.
  void RunLayout();
  // The open editor, or null.
  IEditor* GetUI() const { return mEditor.get(); }

  // ---- Values towards the editor ----

  // [any-thread] Shows a normalised value on the open editor's controls of paramIdx (nothing without one).
  // Off the UI thread the parameter is deferred instead (DeferParamChangeToUI with kSourceEditorDelegate),
  // and the next OnEditorTimer shows its value at that time.
  void SendParamValueToEditor(int paramIdx, double normalizedValue);
  // [any-thread] Sends every parameter's current normalised value to the open editor (deferred likewise).
  void SendAllParamValuesToEditor();
  // [any-thread] Records that paramIdx changed on a thread other than the UI thread, so that the next
  // OnEditorTimer sends its current value to the editor and runs OnParamChangeUI. Sets a per-parameter flag:
  // never blocks, never allocates, never loses a parameter (repeated changes of one parameter merge).
  void DeferParamChangeToUI(int paramIdx, ParamSource source);
  // [audio-thread] Passes a message on to the editor side; false (dropped) when the queue is full.
  bool SendMidiMsgToUI(const MidiMessage& msg);
  bool SendSysexMsgToUI(const SysExData& data);
  // [ui-thread] Drains the queues towards the editor. The editor toolkit calls it every kEditorTimerMs while
  // an editor is open; wrappers may call it at any time on the UI thread.
  void OnEditorTimer();

  // ---- Values from the editor [ui-thread] ----

  // The road of an editor gesture: the parameter takes the normalised value, the host is told the parameter's
  // new normalised value, then OnParamChange(paramIdx, kSourceUI, -1). Ignores an unknown index.
  virtual void SetParamFromEditor(int paramIdx, double normalizedValue);
  // A gesture on paramIdx begins / ends (the host hears of it; no value changes).
  virtual void BeginParamGestureFromEditor(int /*paramIdx*/) {}
  virtual void EndParamGestureFromEditor(int /*paramIdx*/) {}
  // Queues a MIDI / system-exclusive message from the editor for the audio side; false when it was dropped.
  virtual bool SendMidiMsgFromUI(const MidiMessage& /*msg*/) { return false; }
  virtual bool SendSysexMsgFromUI(const SysExData& /*data*/) { return false; }

  // ---- Threads ----

  // [any-thread] Whether the calling thread is this object's UI thread.
  bool IsUIThread() const { return std::this_thread::get_id() == mUIThread.load(std::memory_order_acquire); }
  // [ui-thread] Makes the calling thread the UI thread (for wrappers whose UI thread is not the constructing
  // thread).
  void SetUIThread() { mUIThread.store(std::this_thread::get_id(), std::memory_order_release); }

protected:
  // [audio-thread] As DeferParamChangeToUI, in order through the 512-entry queue; falls back to the flag when
  // the queue is full.
  void QueueParamChangeToUIFromAudio(int paramIdx, ParamSource source);

  std::vector<std::unique_ptr<IParam>> mParams;

private:
  struct ParamToUI
  {
    int paramIdx;
    ParamSource source;
  };

  static constexpr int kNoChange = -1;

  std::unique_ptr<IEditor> mEditor;
  bool mWindowOpen = false;
  MakeEditorFunc mMakeEditor;
  LayoutEditorFunc mLayoutEditor;
  std::atomic<std::thread::id> mUIThread;
  IPlugQueue<ParamToUI, kParamChangeToUIQueueSize> mParamChangesToUI;
  IPlugQueue<MidiMessage, kMidiToUIQueueSize> mMidiToUI;
  IPlugQueue<SysExData, kSysExToUIQueueSize> mSysExToUI;
  // Per parameter: kNoChange, or the source of a change still to be shown on the UI thread.
  std::unique_ptr<std::atomic<int>[]> mPendingUISource;
};

} // namespace iplug
