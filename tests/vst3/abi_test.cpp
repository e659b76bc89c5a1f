// The ABI declarations against the published interface identifiers, struct sizes and result codes.
#include "Vst3Controller.h"
#include "Vst3Processor.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using namespace vst3;

// The 16 bytes as a host on Linux stores them: each of the four published words most significant byte first.
std::string Hex(const Iid& iid)
{
  // Each byte becomes two uppercase hex digits, high nibble first, so the 16 bytes give a
  // 32-character string that one string comparison checks against the expected text.
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (char c : iid.bytes)
  {
    // Going through unsigned char keeps bytes of 0x80 and above from turning negative, so b >> 4
    // and b & 15 both stay in 0..15 and index digits safely; a byte 0xC3 gives 'C' then '3'.
    const auto b = static_cast<unsigned char>(c);
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// Each case carries the interface name so that a failing comparison reports which identifier
// differs.
TEST(Vst3Abi, InterfaceIdsMatchThePublishedValues)
{
  struct Case
  {
    const char* name;
    Iid iid;
    const char* bytes;
  };
  const Case cases[] = {
      {"FUnknown", FUnknown::iid, "0000000000000000C000000000000046"},
      {"IBStream", IBStream::iid, "C3BF6EA2309947529B6BF9901EE33E9B"},
      {"IPluginBase", IPluginBase::iid, "22888DDB156E45AE8358B34808190625"},
      {"IHostApplication", IHostApplication::iid, "58E595CCDB2D49698B6AAF8C36A664E5"},
      {"IPluginFactory", IPluginFactory::iid, "7A4D811C52114A1FAED9D2EE0B43BF9F"},
      {"IPluginFactory2", IPluginFactory2::iid, "0007B650F24B4C0BA464EDB9F00B2ABB"},
      {"IPluginFactory3", IPluginFactory3::iid, "4555A2ABC1234E579B12291036878931"},
      {"IComponent", IComponent::iid, "E831FF31F2D54301928EBBEE25697802"},
      {"IAudioProcessor", IAudioProcessor::iid, "42043F99B7DA453CA569E79D9AAEC33D"},
      {"IProcessContextRequirements", IProcessContextRequirements::iid, "2A654303EF764E3D95B5FE83730EF6D0"},
      {"IEventList", IEventList::iid, "3A2C4214346349FEB2C4F397B9695A44"},
      {"IParamValueQueue", IParamValueQueue::iid, "01263A18ED074F6F98C9D3564686F9BA"},
      {"IParameterChanges", IParameterChanges::iid, "A47796630BB64A56B44384A8466FEB9D"},
      {"IEditController", IEditController::iid, "DCD7BBE37742448DA874AACC979C759E"},
      {"IComponentHandler", IComponentHandler::iid, "93A0BEA30BD045DB8E890B0CC1E46AC6"},
      {"IUnitInfo", IUnitInfo::iid, "3D4BD6B5913A4FD2A886E768A5EB92C1"},
      {"IMidiMapping", IMidiMapping::iid, "DF0FF9F749B74669B63AB7327ADBF5E5"},
      {"IConnectionPoint", IConnectionPoint::iid, "70A4156F6E6E4026989148BFAA60D8D1"},
      {"IMessage", IMessage::iid, "936F033BC6C047DBBB0882F813C1E613"},
      {"IAttributeList", IAttributeList::iid, "1E5F0AEBCC7F4533A254401138AD5EE4"},
      {"IPlugView", IPlugView::iid, "5BC32507D06049EAA6151B522B755B29"},
      {"IPlugFrame", IPlugFrame::iid, "367FAF01AFA946938D4DA2A0ED0882A3"},
      {"IRunLoop", IRunLoop::iid, "18C3536697764F1A9C5B83857A871389"},
      {"IEventHandler", IEventHandler::iid, "561E65C913A0496F813A2C35654D7983"},
      {"ITimerHandler", ITimerHandler::iid, "10BDD94F41424774821FAD8FECA72CA9"},
  };
  // The whole 32-digit rendering is compared, so a wrong byte order inside any of the four words
  // shows up as a mismatch here.
  for (const Case& c : cases)
    EXPECT_EQ(Hex(c.iid), c.bytes) << c.name;
  // No two interfaces share an identifier.
  for (const Case& a : cases)
  {
    // Every ordered pair is checked, so a clash is reported twice, once from each side; the
    // address test keeps a case from being compared with itself.
    for (const Case& b : cases)
    {
      if (&a != &b)
      {
        EXPECT_FALSE(a.iid == b.iid) << a.name << " / " << b.name;
      }
    }
  }
}

// kResultOk and kResultTrue are both 0 and kResultFalse is 1, so a caller that tests a result
// against kResultOk also accepts kResultTrue.
TEST(Vst3Abi, ResultCodesAreTheNonComValues)
{
  EXPECT_EQ(kNoInterface, -1);
  EXPECT_EQ(kResultOk, 0);
  EXPECT_EQ(kResultTrue, 0);
  EXPECT_EQ(kResultFalse, 1);
  EXPECT_EQ(kInvalidArgument, 2);
  EXPECT_EQ(kNotImplemented, 3);
  EXPECT_EQ(kInternalError, 4);
  EXPECT_EQ(kNotInitialized, 5);
  EXPECT_EQ(kOutOfMemory, 6);
}

// These offsets pin the layout of records shared with hosts: a changed field width, or padding
// inserted before one of these fields, moves the offset and the test fails before a host reads
// fields from the wrong place.
TEST(Vst3Abi, RecordFieldOffsetsFollowTheNaturalLayout)
{
  EXPECT_EQ(offsetof(PFactoryInfo, url), 64u);
  EXPECT_EQ(offsetof(PFactoryInfo, flags), 448u);
  EXPECT_EQ(offsetof(PClassInfo2, classFlags), 116u);
  EXPECT_EQ(offsetof(PClassInfo2, sdkVersion), 376u);
  EXPECT_EQ(offsetof(PClassInfoW, classFlags), 180u);
  EXPECT_EQ(offsetof(ProcessSetup, sampleRate), 16u);
  EXPECT_EQ(offsetof(AudioBusBuffers, channelBuffers32), 16u);
  EXPECT_EQ(offsetof(ProcessData, processContext), 72u);
  EXPECT_EQ(offsetof(BusInfo, busType), 268u);
  EXPECT_EQ(offsetof(ParameterInfo, unitId), 784u);
  EXPECT_EQ(offsetof(UnitInfo, programListId), 264u);
  EXPECT_EQ(offsetof(ProcessContext, samplesToNextClock), 104u);
  EXPECT_EQ(offsetof(NoteOnEvent, velocity), 8u);
  EXPECT_EQ(offsetof(NoteOffEvent, velocity), 4u);
}

} // namespace
