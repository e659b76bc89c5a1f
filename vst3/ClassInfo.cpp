/*
 * Fills the VST3 class and factory records from the plug-in configuration. The 16-byte class
 * identifier is a fixed 8-byte head followed by the maker and plug-in four-character codes. The
 * version string is unpacked from the packed vendor version. The class record is built once and
 * shared by reference, while the factory record is rebuilt on each call.
 */
#include "ClassInfo.h"

#include "PluginConfiguration.h"
#include "VellacornQuillon.h"
#include "Vst3Strings.h"

#include <string>

namespace
{

// Hosts store the class identifier in their projects: these bytes must never change.
constexpr unsigned char kClassIdHead[8] = {0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4F};

// For example, 0x41424344 writes 'A', 'B', 'C', 'D'.
void PutFourCharCode(char* out, int32_t code)
{
  // Reading order: the first character is the most significant byte of the packed code.
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<char>((static_cast<uint32_t>(code) >> (24 - 8 * i)) & 0xFF);
}

vst3::PClassInfo2 BuildClassInfo()
{
  const iplug::PluginConfiguration config = BuildPluginConfiguration(kNumParams, kNumPresets);
  vst3::PClassInfo2 info{};
  for (int i = 0; i < 8; ++i)
    info.cid[i] = static_cast<char>(kClassIdHead[i]);
  PutFourCharCode(info.cid + 8, config.mfrID);
  PutFourCharCode(info.cid + 12, config.uniqueID);
  info.cardinality = vst3::kManyInstances;
  vst3::CopyToChar8(info.category, sizeof(info.category), vst3::kVstAudioEffectClass);
  vst3::CopyToChar8(info.name, sizeof(info.name), config.pluginName);
  info.classFlags = vst3::kSimpleModeSupported;
  vst3::CopyToChar8(info.subCategories, sizeof(info.subCategories), "Instrument|Drum");
  vst3::CopyToChar8(info.vendor, sizeof(info.vendor), "");
  const int v = config.vendorVersion;
  // The major number sits in the bits above 16, and minor and patch take one byte each: 0x010203
  // gives "1.2.3".
  const std::string version =
      std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
  vst3::CopyToChar8(info.version, sizeof(info.version), version.c_str());
  vst3::CopyToChar8(info.sdkVersion, sizeof(info.sdkVersion), "VST 3.7.7");
  return info;
}

} // namespace

const vst3::PClassInfo2& VellacornQuillonClassInfo()
{
  // A function-local static, built on the first call; later calls and concurrent first callers all
  // get the same object.
  static const vst3::PClassInfo2 info = BuildClassInfo();
  return info;
}

vst3::PFactoryInfo VellacornQuillonFactoryInfo()
{
  const iplug::PluginConfiguration config = BuildPluginConfiguration(kNumParams, kNumPresets);
  vst3::PFactoryInfo info{};
  vst3::CopyToChar8(info.vendor, sizeof(info.vendor), config.mfrName);
  vst3::CopyToChar8(info.url, sizeof(info.url), "https://vellacorn.example/quillon");
  vst3::CopyToChar8(info.email, sizeof(info.email), "support@vellacorn.example");
  info.flags = vst3::PFactoryInfo::kUnicode;
  return info;
}
