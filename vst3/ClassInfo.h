// The VST3 class information of the instrument and the information of its factory, as hosts read them.
#pragma once

#include "Vst3Base.h"

// [any-thread] The instrument's class record: built once, on first use (safe when two threads arrive at
// once), and kept until the module unloads.
const vst3::PClassInfo2& VellacornQuillonClassInfo();

// [any-thread] The factory record: the maker's name, web address and contact, and the Unicode flag.
vst3::PFactoryInfo VellacornQuillonFactoryInfo();
