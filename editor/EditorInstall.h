// Gives a plug-in object the instrument's editor: the creation and layout functions and the editor's hooks.
#pragma once

class VellacornQuillon;

// For VellacornQuillon::SetEditorInstaller: the standalone program's editor.
void InstallEditor(VellacornQuillon& plug);
// For VellacornQuillon::SetEditorInstaller: the VST3 module's editor (with the trademark caption).
void InstallVst3Editor(VellacornQuillon& plug);
