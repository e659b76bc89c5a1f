// The built VellacornQuillon.vst3 bundle as the conformance tests load it: a fixture holding the module and
// a host, the class identifier, and the sizes of the instrument's parameters and state.
#pragma once

#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <memory>

#ifndef VQ_VST3_BUNDLE_PATH
#error "VQ_VST3_BUNDLE_PATH must name the built bundle"
#endif

namespace vqtest
{

inline constexpr int kNumPluginParams = 51;
inline constexpr int kNumMidiMapParams = 130;
inline constexpr int kStateBytes = 412;
inline constexpr unsigned char kClassId[16] = {0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4F,
                                               'V',  'L',  'Q',  'N',  'Z',  'e',  'P',  'W'};
inline const char* ClassId()
{
  return reinterpret_cast<const char*>(kClassId);
}

class Vst3Module : public ::testing::Test
{
public:
  void SetUp() override
  {
    module = std::make_unique<LoadedModule>(VQ_VST3_BUNDLE_PATH);
    ASSERT_TRUE(module->Ok()) << module->Error();
  }

  std::unique_ptr<Instance> MakeInstance()
  {
    auto instance = std::make_unique<Instance>(module->Factory(), ClassId(), host);
    EXPECT_TRUE(instance->Ok());
    return instance;
  }

  // The host outlives the module and every instance made from it.
  HostContext host;
  std::unique_ptr<LoadedModule> module;
};

} // namespace vqtest
