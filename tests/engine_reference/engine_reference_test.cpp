// Every reference scenario rendered through today's engine must give exactly the stored checksum: any
// change of a single output bit fails here. A deliberate change of the sound regenerates the data file
// with vq-engine-reference.
#include <gtest/gtest.h>

#include "engine_scenarios.h"

namespace
{

class EngineReference : public ::testing::TestWithParam<size_t>
{
};

TEST_P(EngineReference, RendersTheStoredOutputBitForBit)
{
  static const std::map<std::string, uint64_t> reference = vqref::ReadReference(VQ_ENGINE_REFERENCE_FILE);
  const vqref::Scenario& s = vqref::Scenarios()[GetParam()];
  const auto stored = reference.find(s.name);
  ASSERT_NE(stored, reference.end()) << "no reference for " << s.name << " in " << VQ_ENGINE_REFERENCE_FILE;
  EXPECT_EQ(vqref::ToHex(vqref::Render(s)), vqref::ToHex(stored->second)) << s.name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, EngineReference, ::testing::Range<size_t>(0, vqref::Scenarios().size()),
                         [](const ::testing::TestParamInfo<size_t>& info)
                         { return vqref::Scenarios()[info.param].name; });

TEST(EngineReferenceData, ListsExactlyTheScenarios)
{
  const auto reference = vqref::ReadReference(VQ_ENGINE_REFERENCE_FILE);
  EXPECT_EQ(reference.size(), vqref::Scenarios().size());
}

} // namespace
