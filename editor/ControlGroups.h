// The editor side of the plug-in's control groups: which control tags each on/off parameter switches, and
// the function the plug-in calls (as its controlGroupHook) to enable or disable them in the open editor.
#pragma once

#include "VellacornQuillon.h"

#include <span>

// The tags of one group, ascending (the order they are switched in).
std::span<const int> ControlGroupTags(VellacornQuillon::ControlGroup group);

// [ui-thread] With an open editor (`plugin.editor`), SetDisabled(!enabled) on every control that bears one of
// the group's tags; a tag no control bears is skipped. Without an editor nothing happens.
void SetControlGroupEnabled(VellacornQuillon& plugin, VellacornQuillon::ControlGroup group, bool enabled);

// [ui-thread] The hook for `plugin.controlGroupHook`: SetControlGroupEnabled on `plugin`.
VellacornQuillon::ControlGroupHook MakeControlGroupHook(VellacornQuillon& plugin);
