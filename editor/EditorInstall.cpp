// Installs the editor into a plug-in object: both deliverables hand these to SetEditorInstaller.
#include "EditorInstall.h"

#include "ControlGroups.h"
#include "EditorLayout.h"
#include "IGraphics.h"
#include "PresetManagerControl.h"
#include "VellacornQuillon.h"

namespace
{
void Install(VellacornQuillon& plug, EditorLayoutOptions options)
{
  // The lambdas copy this pointer, so after Install returns they still refer to the same plug-in
  // object.
  VellacornQuillon* p = &plug;
  // If the editor is not an IGraphics, dynamic_cast yields null; BuildEditorLayout then skips the
  // layout and leaves plug.editor null.
  plug.SetEditorFunctions(
      [p]() -> iplug::IEditor* { return MakeEditorGraphics(*p); },
      [p, options](iplug::IEditor* editor)
      { BuildEditorLayout(*p, dynamic_cast<iplug::igraphics::IGraphics*>(editor), options); });
  plug.controlGroupHook = MakeControlGroupHook(plug);
  InstallPresetBarHook(plug);
}
} // namespace

void InstallEditor(VellacornQuillon& plug)
{
  // The flag is trademarkCaption; false leaves out the caption line that AttachRightColumn adds.
  Install(plug, EditorLayoutOptions{false});
}

void InstallVst3Editor(VellacornQuillon& plug)
{
  Install(plug, EditorLayoutOptions{true});
}
