// The product's creation hook: the one function a wrapper calls to make a plug-in object.
#pragma once

#include "IPlugProcessor.h"
#include "PluginConfiguration.h"

// [ui-thread] Defined by the product (not by the framework): constructs a new plug-in object under a
// process-wide creation lock. Exceptions from the constructor propagate after the lock is released and the
// memory freed. The caller owns the result (delete it after processing has stopped).
iplug::IPlugProcessor* CreatePlugin(const iplug::InstanceInfo& info);
