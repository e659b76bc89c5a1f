// What the framework needs of an open editor, whatever toolkit draws it. The editor toolkit's graphics class
// derives from IEditor; the framework owns the object from creation until its window closes.
#pragma once

#include "MidiMessage.h"

namespace iplug
{

class IEditorDelegate;

class IEditor
{
public:
  virtual ~IEditor() = default;

  // [ui-thread] Opens the editor's window as a child of `parent` (a native window handle; null for a
  // top-level window). Returns the editor's own native window handle, or null on failure.
  virtual void* OpenWindow(void* parent) = 0;
  // [ui-thread] Closes the window opened by OpenWindow; the object is deleted right after.
  virtual void CloseWindow() = 0;

  // [ui-thread] Run-loop hooks for the window opened by OpenWindow, for a host or program that drives it: the
  // file descriptor to watch for its events (-1 without a window), the handling of pending events (false once
  // the window has closed: the editor may have been deleted by then), a timer to call about every 20 ms, and
  // the window's size in pixels.
  virtual int GetWindowFd() const { return -1; }
  virtual bool ProcessWindowEvents() { return false; }
  virtual void OnTimer() {}
  virtual int WindowWidth() const { return 0; }
  virtual int WindowHeight() const { return 0; }

  // [ui-thread] Shows a parameter's new normalised value on every control bound to that parameter, without
  // running the controls' actions and without setting the parameter.
  virtual void SendParamValueFromDelegate(int paramIdx, double normalizedValue) = 0;

  // [ui-thread] MIDI and system-exclusive messages that the audio side passed on to the editor.
  virtual void OnMidiMsgUI(const MidiMessage& /*msg*/) {}
  virtual void OnSysexMsgUI(const SysExData& /*data*/) {}

  // [ui-thread] The delegate (the plug-in object) this editor works on; set before the layout runs.
  IEditorDelegate* GetDelegate() const { return mDelegate; }
  void SetDelegate(IEditorDelegate* delegate) { mDelegate = delegate; }

private:
  IEditorDelegate* mDelegate = nullptr;
};

} // namespace iplug
