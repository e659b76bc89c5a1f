// The editor's six colour schemes: each scheme's name and background artwork, looked up by the plug-in's
// scheme index.
#pragma once

#include <string>

// [any-thread] The name shown for a scheme index; "" outside 0..5.
const char* ColorSchemeName(int index);
// [any-thread] The background artwork of a scheme index; outside 0..5 the "sky" background.
const char* ColorSchemeBackground(int index);
