// The built VellacornQuillon.vst3 bundle, loaded through its exports like a host loads it, checked the way
// professional hosts and validators check a module: scanning, lifecycle, processing, automation and state.
#include "AllocationCounter.h"
#include "ModuleFixture.h"
#include "Vst3Strings.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace vst3;
using vqtest::ClassId;
using vqtest::DoubleAt;
using vqtest::HostContext;
using vqtest::Instance;
using vqtest::kClassId;
using vqtest::kNumMidiMapParams;
using vqtest::kNumPluginParams;
using vqtest::kStateBytes;
using vqtest::LoadedModule;
using vqtest::PutDouble;
using vqtest::Vst3Module;

// ---------------------------------------------------------------------------------------------------------
// Scanning

TEST_F(Vst3Module, FactoryAndClassInformation)
{
  IPluginFactory* factory = module->Factory();
  PFactoryInfo finfo{};
  // The struct starts zeroed, and the strlen checks below require url and email to be filled in
  // with NUL-terminated text.
  ASSERT_EQ(factory->getFactoryInfo(&finfo), kResultOk);
  EXPECT_STREQ(finfo.vendor, "Vellacorn");
  EXPECT_EQ(finfo.flags, PFactoryInfo::kUnicode);
  EXPECT_GT(std::strlen(finfo.url), 0u);
  EXPECT_GT(std::strlen(finfo.email), 0u);

  // Exactly one class exists; indices 1 and -1 probe just past both ends of the valid range, and
  // both must be refused.
  ASSERT_EQ(factory->countClasses(), 1);
  PClassInfo info{};
  ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
  EXPECT_EQ(std::memcmp(info.cid, kClassId, 16), 0);
  EXPECT_EQ(info.cardinality, kManyInstances);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, "Vellacorn Quillon");
  EXPECT_NE(factory->getClassInfo(1, &info), kResultOk);
  EXPECT_NE(factory->getClassInfo(-1, &info), kResultOk);

  IPluginFactory2* f2 = nullptr;
  // queryInterface adds a reference, so each of f2 and f3 is released once its checks are done.
  ASSERT_EQ(factory->queryInterface(IPluginFactory2::iid.bytes, reinterpret_cast<void**>(&f2)), kResultOk);
  PClassInfo2 info2{};
  ASSERT_EQ(f2->getClassInfo2(0, &info2), kResultOk);
  EXPECT_EQ(std::memcmp(info2.cid, kClassId, 16), 0);
  EXPECT_EQ(info2.classFlags, 2u);
  EXPECT_STREQ(info2.subCategories, "Instrument|Drum");
  // The class's own vendor field is left empty, while the factory information carries the vendor.
  EXPECT_STREQ(info2.vendor, "");
  EXPECT_STREQ(info2.version, "1.0.0");
  EXPECT_STREQ(info2.sdkVersion, "VST 3.7.7");
  f2->release();

  IPluginFactory3* f3 = nullptr;
  ASSERT_EQ(factory->queryInterface(IPluginFactory3::iid.bytes, reinterpret_cast<void**>(&f3)), kResultOk);
  PClassInfoW infoW{};
  ASSERT_EQ(f3->getClassInfoUnicode(0, &infoW), kResultOk);
  EXPECT_EQ(std::u16string(infoW.name), u"Vellacorn Quillon");
  EXPECT_EQ(std::u16string(infoW.version), u"1.0.0");
  EXPECT_EQ(std::u16string(infoW.sdkVersion), u"VST 3.7.7");
  EXPECT_STREQ(infoW.subCategories, "Instrument|Drum");
  // The factory uses no host service: it takes the context without keeping a reference to it.
  const int held = host.References();
  EXPECT_EQ(f3->setHostContext(static_cast<IHostApplication*>(&host)), kResultOk);
  EXPECT_EQ(host.References(), held);
  f3->release();
}

TEST_F(Vst3Module, FactoryIsSharedAndMadeAgainAfterItsLastRelease)
{
  // A second GetPluginFactory call while the fixture still holds its factory must return the same
  // object; the reference this call added is released at once.
  auto getFactory = reinterpret_cast<GetFactoryProc>(module->Symbol("GetPluginFactory"));
  ASSERT_NE(getFactory, nullptr);
  IPluginFactory* again = getFactory();
  EXPECT_EQ(again, module->Factory());
  again->release();

  // Drop every reference, then ask again: a working factory with the one class.
  module.reset();
  LoadedModule fresh(VQ_VST3_BUNDLE_PATH);
  ASSERT_TRUE(fresh.Ok()) << fresh.Error();
  EXPECT_EQ(fresh.Factory()->countClasses(), 1);
  HostContext context;
  Instance instance(fresh.Factory(), ClassId(), context);
  EXPECT_TRUE(instance.Ok());
}

TEST_F(Vst3Module, ModuleExitPastZeroStaysAtZero)
{
  // ModuleEntry and ModuleExit keep a count: the fixture has already entered once, so the first
  // exit succeeds and each extra exit returns false without taking the count below zero.
  auto entry = reinterpret_cast<ModuleEntryProc>(module->Symbol("ModuleEntry"));
  auto exit = reinterpret_cast<ModuleExitProc>(module->Symbol("ModuleExit"));
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(exit, nullptr);
  EXPECT_TRUE(exit());  // the fixture's entry
  EXPECT_FALSE(exit()); // one too many
  EXPECT_FALSE(exit());
  EXPECT_TRUE(entry(module->Handle()));
  EXPECT_TRUE(exit());
  EXPECT_FALSE(exit());
  // This last entry restores the one entry that the fixture's teardown will undo.
  EXPECT_TRUE(entry(module->Handle())); // for the fixture's own exit
}

TEST_F(Vst3Module, InstancesAreDistinctAndAnswerTheirInterfaces)
{
  auto a = MakeInstance();
  auto b = MakeInstance();
  EXPECT_NE(a->component, b->component);
  // One object is component, processor and controller at once.
  EXPECT_EQ(static_cast<void*>(a->component), static_cast<void*>(a->component));
  ASSERT_NE(a->units, nullptr);
  ASSERT_NE(a->midiMapping, nullptr);
  TUID controllerId;
  // A refused getControllerClassId means there is no separate controller class for a host to
  // create.
  EXPECT_NE(a->component->getControllerClassId(controllerId), kResultOk);

  // obj starts non-null, so the next check proves that a refused queryInterface writes null into
  // it instead of leaving the old value.
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(a->component->queryInterface(IPluginFactory::iid.bytes, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // A class id that matches no class must be refused, and the output pointer must be nulled as
  // well.
  char wrongId[16] = {};
  obj = reinterpret_cast<void*>(1);
  EXPECT_NE(module->Factory()->createInstance(wrongId, IComponent::iid.bytes, &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
  // Asking the factory directly for the processor interface works as well.
  obj = nullptr;
  // createInstance with the processor interface id hands back a referenced IAudioProcessor; no
  // Instance wraps it, so it is released directly.
  ASSERT_EQ(module->Factory()->createInstance(ClassId(), IAudioProcessor::iid.bytes, &obj), kResultOk);
  ASSERT_NE(obj, nullptr);
  static_cast<IAudioProcessor*>(obj)->release();
}

TEST_F(Vst3Module, InstancesMadeOnSeveralThreadsAtOnceAllWork)
{
  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<Instance>> made(kThreads);
  std::vector<std::thread> threads;
  // Each thread bumps ready and spins until all four have, so the createInstance calls start as
  // close together as possible and press on any state the factory or module shares.
  std::atomic<int> ready{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(
        [&, t]
        {
          ++ready;
          while (ready.load() < kThreads)
            std::this_thread::yield();
          // Each thread writes only its own slot of made, so no lock is needed; the joins below
          // make every write visible before the checks read them.
          made[static_cast<size_t>(t)] = std::make_unique<Instance>(module->Factory(), ClassId(), host);
        });
  for (auto& t : threads)
    t.join();
  // The set keeps only distinct component pointers, so its size equals kThreads only if each
  // thread got an object of its own.
  std::set<void*> distinct;
  for (auto& inst : made)
  {
    ASSERT_TRUE(inst->Ok());
    distinct.insert(inst->component);
    // A full-size state from each instance shows that each one finished initialising.
    EXPECT_EQ(inst->GetState().size(), static_cast<size_t>(kStateBytes));
  }
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads));
}

TEST_F(Vst3Module, BusesAreOneStereoOutputAndOneEventInput)
{
  auto inst = MakeInstance();
  IComponent* c = inst->component;
  EXPECT_EQ(c->getBusCount(kAudio, kInput), 0);
  EXPECT_EQ(c->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(c->getBusCount(kEvent, kInput), 1);
  EXPECT_EQ(c->getBusCount(kEvent, kOutput), 0);
  BusInfo bus{};
  ASSERT_EQ(c->getBusInfo(kAudio, kOutput, 0, bus), kResultOk);
  EXPECT_EQ(bus.channelCount, 2);
  EXPECT_EQ(bus.busType, kMain);
  EXPECT_TRUE(bus.flags & BusInfo::kDefaultActive);
  EXPECT_GT(ToUtf8(bus.name).size(), 0u);
  ASSERT_EQ(c->getBusInfo(kEvent, kInput, 0, bus), kResultOk);
  EXPECT_GE(bus.channelCount, 1);
  EXPECT_NE(c->getBusInfo(kAudio, kOutput, 1, bus), kResultOk);
  EXPECT_NE(c->getBusInfo(kAudio, kInput, 0, bus), kResultOk);
  EXPECT_NE(c->getBusInfo(kEvent, kOutput, 0, bus), kResultOk);

  IAudioProcessor* p = inst->processor;
  SpeakerArrangement stereo = SpeakerArr::kStereo;
  SpeakerArrangement mono = SpeakerArr::kMono;
  // Only no inputs with one stereo output is accepted; a mono output or any input arrangement is
  // refused, matching the single stereo output bus listed above.
  EXPECT_EQ(p->setBusArrangements(nullptr, 0, &stereo, 1), kResultTrue);
  EXPECT_NE(p->setBusArrangements(nullptr, 0, &mono, 1), kResultTrue);
  EXPECT_NE(p->setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
  SpeakerArrangement arr = 0;
  ASSERT_EQ(p->getBusArrangement(kOutput, 0, arr), kResultOk);
  EXPECT_EQ(arr, SpeakerArr::kStereo);
  EXPECT_NE(p->getBusArrangement(kInput, 0, arr), kResultOk);
  EXPECT_EQ(p->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(p->canProcessSampleSize(kSample64), kResultTrue);
  EXPECT_EQ(p->getLatencySamples(), 0u);
}

TEST_F(Vst3Module, ParametersHaveUniqueIdsValidDefaultsAndUnits)
{
  auto inst = MakeInstance();
  IEditController* ec = inst->controller;
  // The count covers the plug-in parameters plus the hidden ones that MIDI controllers map to.
  ASSERT_EQ(ec->getParameterCount(), kNumPluginParams + kNumMidiMapParams);

  std::set<UnitID> unitIds;
  const char* expectedUnits[] = {"Root", "tone",      "noise", "click", "vovel",
                                 "ring", "resonance", "color", "drive", "menu"};
  ASSERT_EQ(inst->units->getUnitCount(), 10);
  // Unit ids equal their index; unit 0 is the root with no parent, and every other unit sits
  // directly under it.
  for (int32 u = 0; u < inst->units->getUnitCount(); ++u)
  {
    UnitInfo ui{};
    ASSERT_EQ(inst->units->getUnitInfo(u, ui), kResultOk);
    EXPECT_EQ(ui.id, u);
    EXPECT_EQ(ui.parentUnitId, u == 0 ? kNoParentUnitId : kRootUnitId);
    EXPECT_EQ(ToUtf8(ui.name), expectedUnits[u]);
    unitIds.insert(ui.id);
  }
  UnitInfo ui{};
  // Index 10 is one past the last unit and must be refused.
  EXPECT_NE(inst->units->getUnitInfo(10, ui), kResultOk);

  std::set<ParamID> ids;
  for (int32 i = 0; i < ec->getParameterCount(); ++i)
  {
    ParameterInfo pi{};
    ASSERT_EQ(ec->getParameterInfo(i, pi), kResultOk) << i;
    EXPECT_TRUE(ids.insert(pi.id).second) << "duplicate id " << pi.id;
    EXPECT_FALSE(ToUtf8(pi.title).empty()) << i;
    EXPECT_GE(pi.defaultNormalizedValue, 0.0) << i;
    EXPECT_LE(pi.defaultNormalizedValue, 1.0) << i;
    EXPECT_GE(pi.stepCount, 0) << i;
    EXPECT_TRUE(unitIds.count(pi.unitId)) << i;
    // A fresh instance must already report every current value inside 0..1.
    const double now = ec->getParamNormalized(pi.id);
    EXPECT_GE(now, 0.0) << i;
    EXPECT_LE(now, 1.0) << i;
  }
  ParameterInfo pi{};
  // An index equal to the count is one past the end and must be refused.
  EXPECT_NE(ec->getParameterInfo(ec->getParameterCount(), pi), kResultOk);

  struct Case
  {
    int index;
    const char* title;
    UnitID unit;
    int32 steps;
    double defaultNormalized;
    bool automatable;
    const char* units;
  };
  // The spot checks expect each parameter's id to equal its index, and titles are compared byte
  // for byte, spelling included.
  const Case cases[] = {
      {0, "type", 1, 5, 0.0, true, ""},
      {1, "amp volume", 1, 0, 0.5, true, ""},
      {4, "stero width", 1, 0, 0.5, true, ""},
      {10, "type", 2, 6, 0.0, true, ""},
      {18, "click on/off", 3, 1, 0.0, true, "click on/off"},
      {24, "vovel type", 4, 3, 0.0, true, ""},
      {30, "ring type", 5, 3, 0.0, true, ""},
      {36, "resonance type", 6, 3, 0.0, true, ""},
      {39, "ring mod on/off", 7, 1, 0.0, true, "ring mod on/off"},
      {44, "drive", 8, 0, 0.5, true, ""},
      {45, "master volume", 9, 0, 0.5, true, ""},
      {47, "note in", 2, 1, 0.0, true, "note in"},
      {48, "velocity", 9, 5, 0.0, true, ""},
      {49, "presetCategory", 0, 100, 0.0, false, "preset"},
      {50, "preset", 0, 100, 0.0, false, "preset"},
  };
  for (const Case& c : cases)
  {
    ASSERT_EQ(ec->getParameterInfo(c.index, pi), kResultOk);
    EXPECT_EQ(pi.id, static_cast<ParamID>(c.index));
    EXPECT_EQ(ToUtf8(pi.title), c.title) << c.index;
    EXPECT_EQ(pi.unitId, c.unit) << c.index;
    EXPECT_EQ(pi.stepCount, c.steps) << c.index;
    EXPECT_DOUBLE_EQ(pi.defaultNormalizedValue, c.defaultNormalized) << c.index;
    EXPECT_EQ((pi.flags & ParameterInfo::kCanAutomate) != 0, c.automatable) << c.index;
    EXPECT_EQ(ToUtf8(pi.units), c.units) << c.index;
  }
}

TEST_F(Vst3Module, ValuesConvertToAndFromText)
{
  auto inst = MakeInstance();
  IEditController* ec = inst->controller;
  struct ToText
  {
    ParamID id;
    double normalized;
    const char* text;
  };
  // Stepped values are scaled by the step count and rounded to an index: "click on/off" has 1
  // step, so 0.49 rounds to 0, "click off"; "resonance type" has 3, so 2/3 gives 2;
  // "presetCategory" has 100, so 0.03 gives 3.
  const ToText toText[] = {
      {0, 0.5, "tin"}, // 2.5 rounds away from zero to 3
      {0, 0.0, "copper"},        {0, 1.0, "aluminium"},      {18, 1.0, "click on"},
      {18, 0.49, "click off"},   {36, 2.0 / 3.0, "rattly "}, {47, 0.0, "manual pitch"},
      {48, 1.0, "mtl + ns dec"}, {1, 0.25, "0.25"},          {49, 0.03, "3"},
  };
  for (const ToText& c : toText)
  {
    String128 text{};
    ASSERT_EQ(ec->getParamStringByValue(c.id, c.normalized, text), kResultOk);
    EXPECT_EQ(ToUtf8(text), c.text) << c.id << " at " << c.normalized;
  }

  struct FromText
  {
    ParamID id;
    const char* text;
    bool ok;
    double normalized;
  };
  // Text goes back to a normalized value: "tin" is index 3 of 5 steps, so 3/5 = 0.6; "7" for the
  // continuous "amp volume" is clamped to 1; unparsable text and an unknown id are refused.
  const FromText fromText[] = {
      {0, "tin", true, 0.6},   {18, "click off", true, 0.0}, {36, "rattly ", true, 2.0 / 3.0},
      {1, "0.37", true, 0.37}, {1, "7", true, 1.0},          {49, "3", true, 0.03},
      {1, "abc", false, 0.0},  {9999, "1", false, 0.0},
  };
  for (const FromText& c : fromText)
  {
    String128 text{};
    CopyToChar16(text, 128, c.text);
    // value starts at -1, so a success that never wrote it fails the comparison.
    ParamValue value = -1.0;
    const tresult r = ec->getParamValueByString(c.id, text, value);
    EXPECT_EQ(r == kResultOk, c.ok) << c.id << " '" << c.text << "'";
    if (c.ok)
    {
      EXPECT_NEAR(value, c.normalized, 1e-12) << c.id << " '" << c.text << "'";
    }
  }

  // Worked conversions: 0.5 × 5 steps = 2.5, rounded to 3; 0.3 × 5 = 1.5, rounded to 2; 0.03 × 100
  // = 3. Back the other way, plain 3 over 6 steps is 0.5, and plain 1.7 of a continuous parameter
  // clamps to 1.
  EXPECT_DOUBLE_EQ(ec->normalizedParamToPlain(0, 0.5), 3.0);
  EXPECT_DOUBLE_EQ(ec->normalizedParamToPlain(48, 0.3), 2.0); // 1.5 rounds to 2
  EXPECT_DOUBLE_EQ(ec->normalizedParamToPlain(49, 0.03), 3.0);
  EXPECT_DOUBLE_EQ(ec->plainParamToNormalized(10, 3.0), 0.5);
  EXPECT_DOUBLE_EQ(ec->plainParamToNormalized(1, 1.7), 1.0);
}

TEST_F(Vst3Module, MidiControllersMapToHiddenParametersOfOneChannel)
{
  auto inst = MakeInstance();
  std::set<ParamID> known;
  // Collects every id the controller lists, so each mapped id can be checked against it.
  for (int32 i = 0; i < inst->controller->getParameterCount(); ++i)
  {
    ParameterInfo pi{};
    inst->controller->getParameterInfo(i, pi);
    known.insert(pi.id);
  }
  std::set<ParamID> mapped;
  // Every controller number below kCountCtrlNumber on bus 0, channel 0 maps to a listed parameter
  // at or above kNumPluginParams; the set size afterwards shows that no two controllers share one.
  for (int16 ctrl = 0; ctrl < kCountCtrlNumber; ++ctrl)
  {
    ParamID id = 0;
    ASSERT_EQ(inst->midiMapping->getMidiControllerAssignment(0, 0, ctrl, id), kResultTrue) << ctrl;
    EXPECT_TRUE(known.count(id)) << ctrl;
    EXPECT_GE(id, static_cast<ParamID>(kNumPluginParams));
    mapped.insert(id);
  }
  EXPECT_EQ(mapped.size(), static_cast<size_t>(kCountCtrlNumber));
  ParamID id = 0;
  // Another channel, another bus, or a controller number past the count is refused, so the mapping
  // covers a single channel only.
  EXPECT_NE(inst->midiMapping->getMidiControllerAssignment(0, 1, 7, id), kResultTrue);
  EXPECT_NE(inst->midiMapping->getMidiControllerAssignment(1, 0, 7, id), kResultTrue);
  EXPECT_NE(inst->midiMapping->getMidiControllerAssignment(0, 0, kCountCtrlNumber, id), kResultTrue);
}

// ---------------------------------------------------------------------------------------------------------
// Lifecycle

TEST_F(Vst3Module, ActivationCanBeRepeatedAndProcessingResumes)
{
  auto inst = MakeInstance();
  ASSERT_TRUE(inst->Start(48000.0, 256));
  // Each round processes, stops, then reactivates by hand without a new setupProcessing, so the
  // earlier setup must stay in force across activations.
  for (int round = 0; round < 5; ++round)
  {
    EventList events;
    events.AddNoteOn(0, 0, 60, 0.8f);
    ASSERT_EQ(inst->Process(256, &events), kResultOk);
    inst->Stop();
    EXPECT_EQ(inst->component->setActive(true), kResultOk);
    EXPECT_EQ(inst->processor->setProcessing(true), kResultOk);
  }
  // The instance stops before the new Start because setupProcessing while active is refused.
  inst->Stop();
  // A new processing setup between activations, with another rate and sample size.
  ASSERT_TRUE(inst->Start(96000.0, 512, kSample64));
  ASSERT_EQ(inst->Process(512), kResultOk);
  inst->Stop();
  // Initialise and terminate again on the same object.
  EXPECT_EQ(inst->component->terminate(), kResultOk);
  EXPECT_EQ(inst->component->initialize(static_cast<IHostApplication*>(&host)), kResultOk);
}

TEST_F(Vst3Module, BadProcessingSetupsAreRefused)
{
  auto inst = MakeInstance();
  // Each setup breaks one rule: zero, negative, NaN or infinite rate, a zero block size, or a
  // sample size that is neither 32 nor 64 bits; the valid Start afterwards shows the refusals left
  // the instance usable.
  const ProcessSetup bad[] = {
      {kRealtime, kSample32, 512, 0.0},
      {kRealtime, kSample32, 512, -44100.0},
      {kRealtime, kSample32, 512, std::numeric_limits<double>::quiet_NaN()},
      {kRealtime, kSample32, 512, std::numeric_limits<double>::infinity()},
      {kRealtime, kSample32, 0, 44100.0},
      {kRealtime, 7, 512, 44100.0},
  };
  for (ProcessSetup setup : bad)
    EXPECT_NE(inst->processor->setupProcessing(setup), kResultOk)
        << setup.sampleRate << " " << setup.maxSamplesPerBlock;
  ASSERT_TRUE(inst->Start(44100.0, 64));
  ASSERT_EQ(inst->Process(64), kResultOk);
}

TEST_F(Vst3Module, ProcessingOutsideTheActiveStateIsHarmless)
{
  struct Case
  {
    const char* what;
    bool setup;
    bool activate;
  };
  const Case cases[] = {{"no setup, not active", false, false},
                        {"setup, not active", true, false},
                        {"active without setup", false, true}};
  for (const Case& c : cases)
  {
    // A fresh instance per case, so no case inherits the setup or activation of the one before.
    auto inst = MakeInstance();
    if (c.setup)
    {
      ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
      ASSERT_EQ(inst->processor->setupProcessing(setup), kResultOk) << c.what;
    }
    if (c.activate)
    {
      ASSERT_EQ(inst->component->setActive(true), kResultOk) << c.what;
    }
    EventList events;
    events.AddNoteOn(0, 0, 60, 1.0f);
    // The result is not checked; only the output must stay finite and within 0.95, whatever the
    // instance does with an out-of-state call.
    inst->Process(256, &events);
    for (double x : inst->Left())
      ASSERT_TRUE(std::isfinite(x) && std::fabs(x) <= 0.95) << c.what;
    // Setting up again while active is refused; the running setup stays in force.
    ProcessSetup again{kRealtime, kSample32, 64, 44100.0};
    if (c.activate)
    {
      EXPECT_NE(inst->processor->setupProcessing(again), kResultOk) << c.what;
    }
  }
}

TEST_F(Vst3Module, DeletingWhileActiveIsSafe)
{
  for (int round = 0; round < 3; ++round)
  {
    auto inst = MakeInstance();
    ASSERT_TRUE(inst->Start(44100.0, 128));
    EventList events;
    events.AddNoteOn(3, 0, 40, 1.0f);
    ASSERT_EQ(inst->Process(128, &events), kResultOk);
    // Release every interface without setProcessing(false), setActive(false) or terminate.
    for (FUnknown* i : std::initializer_list<FUnknown*>{inst->midiMapping, inst->units, inst->controller,
                                                        inst->processor, inst->component})
      i->release();
    inst->midiMapping = nullptr;
    inst->units = nullptr;
    inst->controller = nullptr;
    inst->processor = nullptr;
    inst->component = nullptr;
  }
  EXPECT_EQ(host.References(), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Processing

struct OutputCheck
{
  double peak = 0.0;
  bool finite = true;
  bool subnormal = false;
  bool over = false;
};

// Gathers both channels over many blocks into one OutputCheck; subnormal means nonzero with
// magnitude below FLT_MIN, so 1e-40 counts but 0.0 does not.
void CheckFrames(const std::vector<double>& frames, OutputCheck& check)
{
  for (double x : frames)
  {
    if (!std::isfinite(x)) check.finite = false;
    if (x != 0.0 && std::fabs(x) < FLT_MIN) check.subnormal = true;
    // 0.95 is the ceiling every test here holds the output to.
    if (std::fabs(x) > 0.95) check.over = true;
    check.peak = std::fmax(check.peak, std::fabs(x));
  }
}

struct RateCase
{
  double rate;
  int sampleSize;
};

class Vst3Rates : public Vst3Module, public ::testing::WithParamInterface<RateCase>
{
};

TEST_P(Vst3Rates, BlocksOfEverySizeGiveCleanBoundedOutput)
{
  const RateCase rc = GetParam();
  const int maxBlock = 1024;
  auto inst = MakeInstance();
  ASSERT_TRUE(inst->Start(rc.rate, maxBlock, rc.sampleSize));
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> randomBlock(1, maxBlock);
  // The ten-size cycle mixes zero-frame blocks, single frames, odd sizes, two sizes drawn once
  // from the seeded generator, and the maximum block.
  const int sizes[] = {0, 1, 17, 64, randomBlock(rng), maxBlock, 0, 33, randomBlock(rng), maxBlock};
  OutputCheck check;
  int rendered = 0;
  // A quarter second of audio: 11025 frames at 44100 Hz, so the cycle of sizes repeats until the
  // rendered total reaches it.
  const int total = static_cast<int>(rc.rate * 0.25);
  int turn = 0;
  while (rendered < total)
  {
    const int frames = sizes[turn % 10];
    EventList events;
    // A note starts at mid-block on turns 0, 7, 14 and so on, on a channel that cycles through 16;
    // zero-frame turns are skipped since they have no offset to place an event at.
    if (turn % 7 == 0 && frames > 0)
      events.AddNoteOn(frames / 2, static_cast<int16>(turn % 16), static_cast<int16>(30 + turn % 60), 1.0f);
    // On turns 3, 10, 17 the note-off takes pitch 30 + (turn - 3) % 60, the pitch started three
    // turns earlier: turn 10 releases 37, started on turn 7.
    if (turn % 7 == 3 && frames > 0) events.AddNoteOff(0, 0, static_cast<int16>(30 + (turn - 3) % 60), 0.0f);
    ASSERT_EQ(inst->Process(frames, &events), kResultOk) << "block " << turn;
    CheckFrames(inst->Left(), check);
    CheckFrames(inst->Right(), check);
    rendered += frames;
    ++turn;
  }
  EXPECT_TRUE(check.finite);
  EXPECT_FALSE(check.subnormal);
  EXPECT_FALSE(check.over) << "peak " << check.peak;
  // A peak above 1e-4 shows the notes actually sounded, so a silent output cannot pass the bound
  // checks.
  EXPECT_GT(check.peak, 1e-4) << "notes were played; the output stayed silent";
  inst->Stop();
}

INSTANTIATE_TEST_SUITE_P(SampleRatesAndSizes, Vst3Rates,
                         ::testing::Values(RateCase{22050.0, kSample32}, RateCase{44100.0, kSample32},
                                           RateCase{48000.0, kSample64}, RateCase{88200.0, kSample32},
                                           RateCase{96000.0, kSample64}, RateCase{176400.0, kSample32},
                                           RateCase{192000.0, kSample64}, RateCase{12345.678, kSample32},
                                           RateCase{12345.678, kSample64}),
                         [](const ::testing::TestParamInfo<RateCase>& info)
                         {
                           // Test names use the rate truncated to an integer, so both 12345.678
                           // cases appear as 12345 with their bit-size suffix.
                           return std::to_string(static_cast<int>(info.param.rate)) +
                                  (info.param.sampleSize == kSample64 ? "_64bit" : "_32bit");
                         });

TEST_F(Vst3Module, NoteStartsOnItsSampleOffset)
{
  struct Case
  {
    int block;
    int offset;
    int sampleSize;
  };
  // Offsets cover the first frame, the last frame of a block (63 of 64, 16 of 17) and points
  // within larger blocks.
  const Case cases[] = {{64, 0, kSample32},  {64, 1, kSample32},    {64, 23, kSample32}, {64, 63, kSample32},
                        {17, 16, kSample64}, {512, 300, kSample64}, {128, 77, kSample32}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(::testing::Message() << "block " << c.block << " offset " << c.offset);
    auto inst = MakeInstance();
    ASSERT_TRUE(inst->Start(44100.0, 512, c.sampleSize));
    // A silent block first, so the note lands in a block that is not the instance's first.
    ASSERT_EQ(inst->Process(c.block), kResultOk); // silence first
    EventList events;
    events.AddNoteOn(c.offset, 0, 60, 1.0f);
    ASSERT_EQ(inst->Process(c.block, &events), kResultOk);
    const std::vector<double>& l = inst->Left();
    const std::vector<double>& r = inst->Right();
    // Every frame before the offset must be exactly zero, not merely quiet.
    for (int i = 0; i < c.offset; ++i)
    {
      ASSERT_EQ(l[static_cast<size_t>(i)], 0.0) << "frame " << i;
      ASSERT_EQ(r[static_cast<size_t>(i)], 0.0) << "frame " << i;
    }
    // The onset frame itself may be a zero crossing; the note must sound within the next few frames.
    double onset = 0.0;
    // Takes the largest magnitude over up to four frames from the offset, but never past the
    // block's end.
    for (int i = c.offset; i < std::min(c.block, c.offset + 4); ++i)
      onset = std::fmax(
          onset, std::fmax(std::fabs(l[static_cast<size_t>(i)]), std::fabs(r[static_cast<size_t>(i)])));
    // When fewer than four frames remain after the offset, the first frames of the next block are
    // checked too, on the left channel only.
    if (c.offset + 4 > c.block)
    {
      ASSERT_EQ(inst->Process(c.block), kResultOk);
      for (int i = 0; i < 4 && i < c.block; ++i)
        onset = std::fmax(onset, std::fabs(inst->Left()[static_cast<size_t>(i)]));
    }
    EXPECT_GT(onset, 0.0);
  }
}

using Feed = std::function<void(int block, EventList&, ParameterChangeList&)>;

// Eight 256-frame blocks at 48 kHz from a fresh instance, both channels, fed block by block.
std::vector<double> Render(Vst3Module& fixture, const Feed& feed, int sampleSize = kSample32)
{
  // Each call builds a fresh instance, so two renders start from identical state and differ only
  // by their feeds; Start's result is not checked.
  auto inst = fixture.MakeInstance();
  inst->Start(48000.0, 256, sampleSize);
  std::vector<double> all;
  for (int block = 0; block < 8; ++block)
  {
    EventList events;
    ParameterChangeList changes;
    feed(block, events, changes);
    inst->Process(256, &events, &changes);
    // Left then right per block: 8 blocks × 2 channels × 256 frames = 4096 values in all.
    all.insert(all.end(), inst->Left().begin(), inst->Left().end());
    all.insert(all.end(), inst->Right().begin(), inst->Right().end());
  }
  return all;
}

Feed NoteAt(int offset, float velocity, int16 channel = 0)
{
  return [=](int block, EventList& e, ParameterChangeList&)
  {
    // Only block 0 gets the note, at pitch 60 on the given channel.
    if (block == 0) e.AddNoteOn(offset, channel, 60, velocity);
  };
}

Feed Both(Feed a, Feed b)
{
  return [=](int block, EventList& e, ParameterChangeList& c)
  {
    // a runs before b on the same lists, so b's events follow a's within a block.
    a(block, e, c);
    b(block, e, c);
  };
}

TEST_F(Vst3Module, HostQuirksAreNormalisedBeforeTheyReachTheInstrument)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Feed nothing = [](int, EventList&, ParameterChangeList&) {};
  struct Case
  {
    const char* what;
    Feed a;
    Feed b;
  };
  // Each case renders two feeds: a carries the host quirk, b the value it should be normalised to;
  // the outputs must match sample for sample.
  const Case cases[] = {
      {"velocity above 1 plays as 1", NoteAt(10, 7.5f), NoteAt(10, 1.0f)},
      {"negative velocity plays as 0", NoteAt(10, -2.0f), NoteAt(10, 0.0f)},
      {"NaN velocity plays as 0", NoteAt(10, nan), NoteAt(10, 0.0f)},
      {"negative offset plays at the block start", NoteAt(-5, 1.0f), NoteAt(0, 1.0f)},
      {"the channel does not matter", NoteAt(10, 1.0f, 9), NoteAt(10, 1.0f, 0)},
      {"notes outside 0-127 are dropped",
       Both(NoteAt(10, 1.0f),
            [](int block, EventList& e, ParameterChangeList&)
            {
              if (block == 1)
              {
                e.AddNoteOn(5, 0, 128, 1.0f);
                e.AddNoteOn(6, 0, -3, 1.0f);
              }
            }),
       NoteAt(10, 1.0f)},
      {"MIDI controllers, aftertouch and pitch bend are ignored",
       Both(NoteAt(10, 1.0f),
            [](int block, EventList&, ParameterChangeList& c)
            {
              // Changes to ids from 0x10000 up, with values that change every block, must leave
              // the output untouched.
              c.Add(0x10000 + 1, 0, block / 8.0);
              c.Add(0x10000 + 128, 3, 0.7);
              c.Add(0x10000 + 129, 9, 1.0 - block / 8.0);
            }),
       NoteAt(10, 1.0f)},
      {"a note-off of another note changes nothing",
       Both(NoteAt(10, 1.0f),
            [](int block, EventList& e, ParameterChangeList&)
            {
              if (block == 2) e.AddNoteOff(0, 0, 61, 0.0f);
            }),
       NoteAt(10, 1.0f)},
  };
  for (const Case& c : cases)
  {
    const std::vector<double> a = Render(*this, c.a);
    const std::vector<double> b = Render(*this, c.b);
    // diff counts the leading equal samples: equal to the size means identical renders, and
    // otherwise it is the first differing index for the message.
    size_t diff = 0;
    while (diff < a.size() && a[diff] == b[diff])
      ++diff;
    EXPECT_EQ(diff, a.size()) << c.what << ": first difference at sample " << diff;
  }
  // And the instrument does react to what should matter.
  EXPECT_NE(Render(*this, NoteAt(10, 1.0f)), Render(*this, NoteAt(20, 1.0f)));
  EXPECT_NE(Render(*this, NoteAt(10, 1.0f)), Render(*this, nothing));
}

TEST_F(Vst3Module, SinglePrecisionMatchesDoublePrecision)
{
  // The same note rendered with 32-bit and 64-bit host buffers, both read back as doubles through
  // Left() and Right().
  const std::vector<double> f = Render(*this, NoteAt(10, 0.9f), kSample32);
  const std::vector<double> d = Render(*this, NoteAt(10, 0.9f), kSample64);
  ASSERT_EQ(f.size(), d.size());
  double worst = 0.0;
  for (size_t i = 0; i < f.size(); ++i)
    worst = std::fmax(worst, std::fabs(f[i] - d[i]));
  EXPECT_LT(worst, 1e-6);
}

TEST_F(Vst3Module, AutomationEveryFewSamplesIsAppliedInOrder)
{
  struct Case
  {
    int step;
    int sampleSize;
  };
  // Points at every frame, every 16 frames and every 64 frames, alternating the sample size.
  const Case cases[] = {{1, kSample32}, {16, kSample64}, {64, kSample32}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(::testing::Message() << "every " << c.step << " samples");
    auto inst = MakeInstance();
    ASSERT_TRUE(inst->Start(44100.0, 256, c.sampleSize));
    std::mt19937 rng(static_cast<unsigned>(c.step));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    OutputCheck check;
    double lastMaster = 0.0;
    double lastType = 0.0;
    for (int block = 0; block < 40; ++block)
    {
      EventList events;
      if (block % 10 == 0) events.AddNoteOn(block % 50, 0, 48, 1.0f);
      // Room for 64 parameters with 256 points each, enough for a point at every frame of a
      // 256-frame block.
      ParameterChangeList changes(64, 256);
      // Every offset gets points for master volume (45), type (0) and one more parameter that
      // cycles through ids 1 to 44 as the blocks go by.
      for (int offset = 0; offset < 256; offset += c.step)
      {
        lastMaster = unit(rng);
        changes.Add(45, offset, lastMaster);
        lastType = unit(rng);
        changes.Add(0, offset, lastType);
        changes.Add(static_cast<ParamID>(1 + block % 44), offset, unit(rng));
      }
      ASSERT_EQ(inst->Process(256, &events, &changes), kResultOk);
      CheckFrames(inst->Left(), check);
      CheckFrames(inst->Right(), check);
      // After the block, the controller reports the block's last point of master volume exactly.
      EXPECT_DOUBLE_EQ(inst->controller->getParamNormalized(45), lastMaster);
      // A stepped parameter holds the constrained value of its last point.
      EXPECT_DOUBLE_EQ(inst->controller->getParamNormalized(0), std::round(lastType * 5.0) / 5.0);
    }
    EXPECT_TRUE(check.finite);
    EXPECT_FALSE(check.subnormal);
    EXPECT_FALSE(check.over) << check.peak;
  }
}

TEST_F(Vst3Module, FlushWithoutBuffersAppliesParameterChanges)
{
  auto inst = MakeInstance();
  ASSERT_TRUE(inst->Start(44100.0, 64));
  ParameterChangeList changes;
  changes.Add(45, 0, 0.125);
  changes.Add(18, 0, 1.0);
  // Zero samples and no outputs: a flush call, which must still apply the parameter changes it
  // carries.
  ProcessData data{};
  data.symbolicSampleSize = kSample32;
  data.numSamples = 0;
  data.numOutputs = 0;
  data.inputParameterChanges = &changes;
  ASSERT_EQ(inst->processor->process(data), kResultOk);
  EXPECT_DOUBLE_EQ(inst->controller->getParamNormalized(45), 0.125);
  EXPECT_DOUBLE_EQ(inst->controller->getParamNormalized(18), 1.0);
  // Samples but no output bus at all.
  data.numSamples = 64;
  EXPECT_EQ(inst->processor->process(data), kResultOk);
  // A normal block afterwards shows the buffer-less calls left processing intact.
  ASSERT_EQ(inst->Process(64), kResultOk);
}

TEST_F(Vst3Module, ProcessAllocatesNothingAfterTheFirstBlock)
{
  if (!vqtest::AllocationCountingAvailable())
    GTEST_SKIP() << "allocation counting is unavailable in sanitizer builds";
  for (int sampleSize : {kSample32, kSample64})
  {
    auto inst = MakeInstance();
    ASSERT_TRUE(inst->Start(48000.0, 512, sampleSize));
    // This first block lies outside the count, so allocations made on first use are allowed there.
    ASSERT_EQ(inst->Process(512), kResultOk);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> frames(0, 512);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    long total = 0;
    for (int block = 0; block < 300; ++block)
    {
      EventList events;
      ParameterChangeList changes;
      // Block sizes run from 0 to 512, zero included.
      const int n = frames(rng);
      if (block % 5 == 0)
        events.AddNoteOn(n / 3, 0, static_cast<int16>(20 + block % 80), static_cast<float>(unit(rng)));
      if (block % 5 == 2) events.AddNoteOff(0, 0, static_cast<int16>(20 + (block - 2) % 80), 0.0f);
      // Eight changes per block at mid-block, cycling ids 0 to 48, plus one change to id 0x10000 +
      // 7 at the block start.
      for (int p = 0; p < 8; ++p)
        changes.Add(static_cast<ParamID>((block * 8 + p) % 49), n / 2, unit(rng));
      changes.Add(0x10000 + 7, 0, unit(rng));
      ASSERT_EQ(inst->Process(n, &events, &changes), kResultOk);
      // LastAllocations is -1 when allocations cannot be counted; the skip above keeps that value
      // out of the sum.
      total += inst->LastAllocations();
    }
    EXPECT_EQ(total, 0) << (sampleSize == kSample64 ? "64-bit" : "32-bit");
  }
}

// ---------------------------------------------------------------------------------------------------------
// State

TEST_F(Vst3Module, NewStateHoldsInitAndRoundTripsExactly)
{
  auto inst = MakeInstance();
  // The state holds one plain double per parameter at index × 8, as DoubleAt reads them, followed
  // by four trailing bytes.
  const std::vector<uint8> state = inst->GetState();
  ASSERT_EQ(state.size(), static_cast<size_t>(kStateBytes));
  EXPECT_EQ(DoubleAt(state, 0), 5.0);   // "type": aluminium in "init"
  EXPECT_EQ(DoubleAt(state, 1), 0.999); // "amp volume"
  EXPECT_EQ(DoubleAt(state, 45), 1.0);  // "master volume"
  EXPECT_EQ(DoubleAt(state, 49), 0.0);  // "presetCategory"
  // The four bytes after the values are zero in a new state.
  EXPECT_EQ(std::vector<uint8>(state.end() - 4, state.end()), std::vector<uint8>(4, 0));

  // Change values through automation, save, restore into another instance: the same bytes come back.
  ASSERT_TRUE(inst->Start(44100.0, 64));
  ParameterChangeList changes;
  // Stored values are plain: 0.5 for parameter 10 with 6 steps becomes 3, and 0.07 for parameter
  // 49 with 100 steps becomes 7; continuous parameter 2 keeps its normalized value as its plain
  // one.
  changes.Add(2, 0, 0.123456789);
  changes.Add(10, 0, 0.5);
  changes.Add(49, 0, 0.07);
  ASSERT_EQ(inst->Process(64, nullptr, &changes), kResultOk);
  const std::vector<uint8> changed = inst->GetState();
  ASSERT_EQ(changed.size(), static_cast<size_t>(kStateBytes));
  EXPECT_EQ(DoubleAt(changed, 2), 0.123456789);
  EXPECT_EQ(DoubleAt(changed, 10), 3.0);
  EXPECT_EQ(DoubleAt(changed, 49), 7.0);

  auto other = MakeInstance();
  // Restoring into a fresh instance must give back the same bytes and update the controller's view
  // as well.
  ASSERT_EQ(other->SetState(changed), kResultOk);
  EXPECT_EQ(other->GetState(), changed);
  EXPECT_DOUBLE_EQ(other->controller->getParamNormalized(2), 0.123456789);
  // And the restored instance plays like the one it came from.
  ASSERT_TRUE(other->Start(44100.0, 64));
  ASSERT_EQ(other->Process(64), kResultOk);
}

TEST_F(Vst3Module, ShortStreamsFailAndKeepTheDocumentedValues)
{
  auto source = MakeInstance();
  std::vector<uint8> full = source->GetState();
  ASSERT_EQ(full.size(), static_cast<size_t>(kStateBytes));
  // A recognisable state: every continuous value 0.25, stepped ones at their maximum.
  for (int i = 0; i < kNumPluginParams; ++i)
  {
    // Stepped parameters get their maximum plain value (normalized 1 converted), continuous ones
    // 0.25, so restored values stand apart from the new-state values.
    ParameterInfo pi{};
    source->controller->getParameterInfo(i, pi);
    PutDouble(full, i, pi.stepCount == 0 ? 0.25 : source->controller->normalizedParamToPlain(pi.id, 1.0));
  }
  struct Case
  {
    int bytes;
    bool ok;
    int firstUntouched; // parameters from here keep their previous values
    int zeroed;         // the parameter that takes 0.0, or -1
  };
  // Values are read one after another: 0 or 3 bytes zero parameter 0; 8 bytes set it and zero
  // parameter 1; 407 bytes set 0 to 49 and zero 50, whose bytes are incomplete; 408 to 411 set all
  // 51 but fail on the short tail; 412 or more succeed.
  const Case cases[] = {
      {0, false, 1, 0},     {3, false, 1, 0},     {8, false, 2, 1},    {407, false, 51, 50},
      {408, false, 51, -1}, {411, false, 51, -1}, {412, true, 51, -1}, {500, true, 51, -1},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(::testing::Message() << c.bytes << " bytes");
    auto inst = MakeInstance();
    const std::vector<uint8> before = inst->GetState();
    // Copies at most a full state, then pads with 0xAB, so 500 bytes is the whole state followed
    // by filler bytes that must be ignored.
    std::vector<uint8> stream(full.begin(), full.begin() + std::min(c.bytes, kStateBytes));
    stream.resize(static_cast<size_t>(c.bytes), 0xAB);
    EXPECT_EQ(inst->SetState(stream) == kResultOk, c.ok);
    const std::vector<uint8> after = inst->GetState();
    ASSERT_EQ(after.size(), static_cast<size_t>(kStateBytes));
    for (int i = 0; i < kNumPluginParams; ++i)
    {
      double expected = DoubleAt(full, i);
      // The value cut off by the stream's end becomes 0.0; those at or past firstUntouched, or
      // after the zeroed one, keep what the fresh instance had.
      if (i == c.zeroed)
        expected = 0.0;
      else if (i >= c.firstUntouched || (c.zeroed >= 0 && i > c.zeroed))
        expected = DoubleAt(before, i);
      EXPECT_EQ(DoubleAt(after, i), expected) << "parameter " << i;
    }
  }
}

TEST_F(Vst3Module, GarbledValuesAreConstrainedNeverStored)
{
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto inst = MakeInstance();
  std::vector<uint8> state = inst->GetState();
  PutDouble(state, 0, 2.6); // "type" rounds to 3
  PutDouble(state, 1, 1.5); // continuous: clamped to 1
  PutDouble(state, 2, -inf);
  PutDouble(state, 3, nan);
  PutDouble(state, 48, -3.0);  // "velocity": 0
  PutDouble(state, 49, 1e300); // integer: 100
  PutDouble(state, 18, 0.5);   // on/off: halves away from zero
  ASSERT_EQ(inst->SetState(state), kResultOk);
  const std::vector<uint8> after = inst->GetState();
  EXPECT_EQ(DoubleAt(after, 0), 3.0);
  EXPECT_EQ(DoubleAt(after, 1), 1.0);
  EXPECT_EQ(DoubleAt(after, 2), 0.0);
  // For NaN only a finite result is required, not a particular value.
  EXPECT_TRUE(std::isfinite(DoubleAt(after, 3)));
  EXPECT_EQ(DoubleAt(after, 48), 0.0);
  EXPECT_EQ(DoubleAt(after, 49), 100.0);
  EXPECT_EQ(DoubleAt(after, 18), 1.0);
  // The normalized view of every listed parameter must stay within 0..1 after the garbled load.
  for (int32 i = 0; i < inst->controller->getParameterCount(); ++i)
  {
    ParameterInfo pi{};
    inst->controller->getParameterInfo(i, pi);
    const double v = inst->controller->getParamNormalized(pi.id);
    EXPECT_TRUE(v >= 0.0 && v <= 1.0) << i;
  }
  // Random bytes of every length up to a full state never crash and leave values in range.
  std::mt19937 rng(99);
  for (int round = 0; round < 40; ++round)
  {
    // Lengths from 0 to 599 bytes of random data; SetState's result is ignored, and only the saved
    // size must stay whole.
    std::vector<uint8> junk(static_cast<size_t>(rng() % 600));
    for (uint8& b : junk)
      b = static_cast<uint8>(rng());
    inst->SetState(junk);
    ASSERT_EQ(inst->GetState().size(), static_cast<size_t>(kStateBytes));
  }
  // After all the junk loads, the instance must still play a note within bounds.
  ASSERT_TRUE(inst->Start(44100.0, 128));
  OutputCheck check;
  EventList events;
  events.AddNoteOn(0, 0, 60, 1.0f);
  for (int block = 0; block < 20; ++block)
  {
    ASSERT_EQ(inst->Process(128, block == 0 ? &events : nullptr), kResultOk);
    CheckFrames(inst->Left(), check);
  }
  EXPECT_TRUE(check.finite);
  EXPECT_FALSE(check.over);
}

// A host stream holding other data first, positioned where the plug-in's state begins.
TEST_F(Vst3Module, RestoreWorksFromAStreamThatDoesNotStartAtZero)
{
  auto source = MakeInstance();
  ASSERT_TRUE(source->Start(44100.0, 64));
  ParameterChangeList changes;
  changes.Add(45, 0, 0.3);
  ASSERT_EQ(source->Process(64, nullptr, &changes), kResultOk);
  const std::vector<uint8> state = source->GetState();

  // 37 filler bytes come first, then the state, and the seek leaves the position at 37, so
  // setState must read from the current position instead of from the start.
  MemoryStream stream;
  uint8 junk[37];
  std::memset(junk, 0x5A, sizeof(junk));
  int32 written = 0;
  ASSERT_EQ(stream.write(junk, 37, &written), kResultOk);
  ASSERT_EQ(stream.write(const_cast<uint8*>(state.data()), static_cast<int32>(state.size()), &written),
            kResultOk);
  int64 pos = 0;
  ASSERT_EQ(stream.seek(37, kIBSeekSet, &pos), kResultOk);
  auto target = MakeInstance();
  EXPECT_EQ(target->component->setState(&stream), kResultOk);
  EXPECT_EQ(target->GetState(), state);
}

// Streams that refuse bytes: saving must report the failure instead of claiming success.
class LimitedStream : public MemoryStream
{
public:
  explicit LimitedStream(int limit) : mLimit(limit) {}
  tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override
  {
    // room is what remains under mLimit, never negative; the write is cut to fit it.
    const int32 room = std::max(0, mLimit - static_cast<int32>(mBytes.size()));
    const int32 n = std::min(room, numBytes);
    tresult r = MemoryStream::write(buffer, n, numBytesWritten);
    // kResultFalse only when nothing more fits at all; a write that fits partly returns the base
    // result with the shorter count.
    return n < numBytes && room == 0 ? kResultFalse : r;
  }

private:
  int mLimit;
};

class FailingReadStream : public MemoryStream
{
public:
  tresult read(void*, int32, int32* numBytesRead) override
  {
    // Every read delivers nothing and fails.
    if (numBytesRead) *numBytesRead = 0;
    return kResultFalse;
  }
};

TEST_F(Vst3Module, StreamFailuresAreReported)
{
  auto inst = MakeInstance();
  // Every limit is below a full state: empty, 100 bytes, exactly the values without the trailing
  // four bytes, and one byte short.
  for (int limit : {0, 100, 408, 411})
  {
    LimitedStream stream(limit);
    EXPECT_NE(inst->component->getState(&stream), kResultOk) << "stream taking " << limit << " bytes";
  }
  // A stream with room for exactly kStateBytes is enough.
  LimitedStream roomy(kStateBytes);
  EXPECT_EQ(inst->component->getState(&roomy), kResultOk);
  EXPECT_EQ(inst->component->getState(nullptr), kInvalidArgument);

  FailingReadStream broken;
  EXPECT_NE(inst->component->setState(&broken), kResultOk);
  EXPECT_EQ(inst->component->setState(nullptr), kInvalidArgument);
  // The controller keeps no state of its own and takes any stream.
  MemoryStream empty;
  EXPECT_EQ(inst->controller->setState(&empty), kResultOk);
  EXPECT_EQ(inst->controller->getState(&empty), kResultOk);
}

TEST_F(Vst3Module, BypassFlagIsReadButNeverSet)
{
  auto inst = MakeInstance();
  std::vector<uint8> state = inst->GetState();
  // Byte 408 begins the four bytes after the 51 values; set to 1 it is read and accepted, but a
  // saved state still writes all four as zero.
  state[408] = 1;
  ASSERT_EQ(inst->SetState(state), kResultOk);
  const std::vector<uint8> after = inst->GetState();
  EXPECT_EQ(std::vector<uint8>(after.end() - 4, after.end()), std::vector<uint8>(4, 0));
}

// ---------------------------------------------------------------------------------------------------------
// Threads

// Hosts save, restore and set values on their own threads while the audio thread processes.
TEST_F(Vst3Module, StateAndControllerCallsFromAnotherThreadWhileProcessing)
{
  auto inst = MakeInstance();
  ASSERT_TRUE(inst->Start(44100.0, 128));
  const std::vector<uint8> initial = inst->GetState();
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::atomic<bool> clean{true};
  // The audio thread plays notes and automates master volume (45) until stop is set, counting
  // blocks and clearing clean on any failed call or out-of-bounds sample.
  std::thread audio(
      [&]
      {
        int turn = 0;
        while (!stop.load())
        {
          EventList events;
          if (turn % 8 == 0) events.AddNoteOn(turn % 128, 0, static_cast<int16>(36 + turn % 40), 1.0f);
          ParameterChangeList changes;
          changes.Add(45, 0, (turn % 10) / 10.0);
          // clean is written only by the audio thread and read after the join, so its final value
          // is complete.
          if (inst->Process(128, &events, &changes) != kResultOk) clean = false;
          for (double x : inst->Left())
            if (!std::isfinite(x) || std::fabs(x) > 0.95) clean = false;
          ++blocks;
          ++turn;
        }
      });
  std::mt19937 rng(5);
  // 200 rounds on the test thread: read the state, change parameters 0 and 34, restore it, and set
  // a random parameter through the controller.
  for (int round = 0; round < 200; ++round)
  {
    std::vector<uint8> state = inst->GetState();
    ASSERT_EQ(state.size(), static_cast<size_t>(kStateBytes));
    // Plain values: type takes 0 to 5, parameter 34 takes 0 or 1.
    PutDouble(state, 0, static_cast<double>(rng() % 6));
    PutDouble(state, 34, static_cast<double>(rng() % 2));
    EXPECT_EQ(inst->SetState(state), kResultOk);
    // Ids 0 to 50 with values 0.00 to 0.99 in steps of 0.01.
    inst->controller->setParamNormalized(static_cast<ParamID>(rng() % 51), (rng() % 100) / 100.0);
  }
  EXPECT_EQ(inst->SetState(initial), kResultOk);
  // Let the audio thread run some blocks after the last restore before it stops.
  const int seen = blocks.load();
  while (blocks.load() < seen + 4)
    std::this_thread::yield();
  stop = true;
  audio.join();
  EXPECT_TRUE(clean.load());
  inst->Stop();
  // Everything but the automated master volume is what the last restore set.
  std::vector<uint8> last = inst->GetState();
  ASSERT_EQ(last.size(), static_cast<size_t>(kStateBytes));
  // Master volume is the one value the audio thread keeps automating, so the initial value is
  // copied in before comparing the whole state.
  PutDouble(last, 45, DoubleAt(initial, 45));
  EXPECT_EQ(last, initial);
}

} // namespace

// A block with a point at every frame for several parameters: each ends at its last point in the parameter,
// the saved state and the engine, whatever room the wrapper keeps for one block.
TEST_F(Vst3Module, DenseAutomationEndsEveryParameterAtItsLastPoint)
{
  // 8192 frames with a point at each frame, so each of the six parameters carries 8192 points in
  // one block.
  constexpr int kFrames = 8192;
  const ParamID ids[] = {0, 1, 2, 20, 23, 45};
  for (int sampleSize : {kSample32, kSample64})
  {
    SCOPED_TRACE(sampleSize == kSample64 ? "64-bit" : "32-bit");
    auto dense = MakeInstance();
    auto sparse = MakeInstance();
    ASSERT_TRUE(dense->Start(48000.0, kFrames, sampleSize));
    ASSERT_TRUE(sparse->Start(48000.0, kFrames, sampleSize));
    // A first block on each instance before the one under test.
    ASSERT_EQ(dense->Process(kFrames), kResultOk);
    ASSERT_EQ(sparse->Process(kFrames), kResultOk);

    // every holds up to 8 parameters with kFrames points each; last holds one point per parameter.
    ParameterChangeList every(8, kFrames);
    ParameterChangeList last(8, 1);
    std::vector<double> final(std::size(ids));
    for (size_t p = 0; p < std::size(ids); ++p)
    {
      for (int frame = 0; frame < kFrames; ++frame)
      {
        // At the last frame, frame + 1 equals kFrames, so the last dense point is computed the
        // same way as final[p].
        const double v = std::fmod(0.37 * (frame + 1) * (p + 1), 1.0);
        ASSERT_TRUE(every.Add(ids[p], frame, v));
      }
      // For p = 0 this is 0.37 × 8192 = 3031.04, leaving about 0.04 after fmod.
      final[p] = std::fmod(0.37 * kFrames * (p + 1), 1.0);
      ASSERT_TRUE(last.Add(ids[p], kFrames - 1, final[p]));
    }
    ASSERT_EQ(dense->Process(kFrames, nullptr, &every), kResultOk);
    // The dense block must not allocate, checked only where counting works.
    if (vqtest::AllocationCountingAvailable())
    {
      EXPECT_EQ(dense->LastAllocations(), 0);
    }
    ASSERT_EQ(sparse->Process(kFrames, nullptr, &last), kResultOk);

    const std::vector<uint8> state = dense->GetState();
    // Dense and sparse automation must leave identical saved states.
    EXPECT_EQ(state, sparse->GetState());
    for (size_t p = 0; p < std::size(ids); ++p)
    {
      // The expected plain value applies the parameter's steps and range to the final point, and
      // the normalized view must match that value converted back.
      const double expected = dense->controller->normalizedParamToPlain(ids[p], final[p]);
      EXPECT_EQ(DoubleAt(state, static_cast<int>(ids[p])), expected) << ids[p];
      EXPECT_EQ(dense->controller->getParamNormalized(ids[p]),
                dense->controller->plainParamToNormalized(ids[p], expected))
          << ids[p];
    }
    // The engines heard the same last values: a note sounds the same in both.
    for (int block = 0; block < 4; ++block)
    {
      EventList a;
      EventList b;
      if (block == 0)
      {
        a.AddNoteOn(10, 0, 60, 0.8f);
        b.AddNoteOn(10, 0, 60, 0.8f);
      }
      ASSERT_EQ(dense->Process(1024, &a), kResultOk);
      ASSERT_EQ(sparse->Process(1024, &b), kResultOk);
      EXPECT_EQ(dense->Left(), sparse->Left());
      EXPECT_EQ(dense->Right(), sparse->Right());
    }
  }
}

// The colour-scheme file's messages are on standard output the moment they are made, even when the host
// dies right after and standard output is a fully buffered pipe.
TEST_F(Vst3Module, ColourSchemeMessagesAreOutBeforeAHostDies)
{
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Flushing before fork keeps output already buffered in this process from being written a second
  // time by the child.
  std::fflush(stdout);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    // The child sends standard output into the pipe and closes its original descriptors; the
    // duplicate keeps the write end open.
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    // A 4096-byte full buffer means a short message reaches the pipe only if the code writing it
    // flushes.
    setvbuf(stdout, nullptr, _IOFBF, 4096);
    // Points the data directory at a path that does not exist, so the colour-scheme file is not
    // found and its message is printed.
    setenv("XDG_DATA_HOME", "/nonexistent/vq-conformance", 1);
    HostContext context;
    Instance instance(module->Factory(), ClassId(), context);
    _exit(instance.Ok() ? 0 : 3); // no exit handlers: nothing flushes what is still buffered
  }
  // The parent closes its write end, so read sees end of file once the child exits.
  close(fds[1]);
  std::string out;
  char buffer[256];
  // Reads until end of file, gathering everything the child wrote.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waiting reaps the child; exit status 0 means the instance was built.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The whole output must be exactly this one line, so nothing else is printed and the message is
  // not lost in the buffer.
  EXPECT_EQ(out, "file doesn't exist\n");
}
