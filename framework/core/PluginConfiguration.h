// What a plug-in hands its framework base at construction, and what a wrapper hands a new plug-in object.
#pragma once

#include <cstdint>

namespace iplug
{

// Packs four characters, the first in the most significant byte ('ZePW' style codes).
constexpr int32_t FourCharCode(char a, char b, char c, char d)
{
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                              static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

// The plug-in's configuration, field by field. Texts point at storage that outlives the constructor call
// (string literals); the framework base copies what it keeps.
struct PluginConfiguration
{
  int32_t nParams = 0;
  int32_t nPresets = 0;
  const char* channelIOStr = "0-2"; // inputs, a dash, outputs
  const char* pluginName = "";
  const char* productName = "";
  const char* mfrName = "";
  int32_t vendorVersion = 0x10000; // major * 65536 + minor * 256 + patch
  int32_t uniqueID = 0;            // plug-in code
  int32_t mfrID = 0;               // maker code
  int32_t latency = 0;
  bool plugDoesMidiIn = false;
  bool plugDoesMidiOut = false;
  bool plugDoesMPE = false;
  bool plugDoesChunks = false; // false: the state is the plain parameter chunk
  int32_t plugType = 0;        // 0 effect, 1 instrument, 2 MIDI effect
  bool plugHasUI = false;
  int32_t plugWidth = 0;
  int32_t plugHeight = 0;
  int32_t plugMinWidth = 0;
  int32_t plugMaxWidth = 0;
  int32_t plugMinHeight = 0;
  int32_t plugMaxHeight = 0;
  bool plugHostResize = false;
  const char* bundleID = "";
};

// What a wrapper knows about the instance it creates. The standalone host passes itself; the VST3 module
// passes nothing.
struct InstanceInfo
{
  void* pAppHost = nullptr;
};

} // namespace iplug
