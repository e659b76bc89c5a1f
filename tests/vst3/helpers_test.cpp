// The VST3 layer's own machinery: text fields, the in-memory host objects, the factory slot and the module
// counter.
#include "Vst3Factory.h"
#include "Vst3HostObjects.h"
#include "Vst3Module.h"
#include "Vst3Strings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

using namespace vst3;

// Each case copies into a field of the given size in char16 units, terminator included, so a size
// of 4 holds at most three units: "abcdef" keeps "abc".
TEST(Vst3Strings, Utf8ToUtf16FieldsTruncateAndPad)
{
  struct Case
  {
    const char* text;
    size_t size;
    std::u16string expected;
  };
  // The four-byte sequence becomes a surrogate pair of two units: "ab" plus the pair plus a
  // terminator needs 5 units, so size 4 drops the pair and size 5 fits it. An invalid byte becomes
  // the replacement character U+FFFD.
  const Case cases[] = {
      {"Vellacorn Quillon", 64, u"Vellacorn Quillon"},
      {"k\xC3\xA4"
       "fer",
       64, u"k\u00E4fer"},
      {"abcdef", 4, u"abc"},
      // A pair that does not fit whole is left out, never split.
      {"ab\xF0\x9F\x8E\xB5", 4, u"ab"},
      {"ab\xF0\x9F\x8E\xB5", 5, u"ab\U0001F3B5"},
      {"x\xFFy", 8, u"x\uFFFDy"},
      {"", 4, u""},
  };
  for (const Case& c : cases)
  {
    // The field starts filled with '#', so any unit the copy leaves unwritten shows up in the
    // padding check below.
    std::vector<char16> field(c.size, u'#');
    CopyToChar16(field.data(), field.size(), c.text);
    EXPECT_EQ(std::u16string(field.data()), c.expected) << c.text;
    // Every unit after the text, up to the field's end, must be zero, not only the one terminator.
    for (size_t i = c.expected.size(); i < c.size; ++i)
      EXPECT_EQ(field[i], 0) << c.text << " at " << i;
    // A read of the whole field stops at its first terminator, so the trailing zeros add nothing
    // to the UTF-8 result.
    EXPECT_EQ(ToUtf8(field.data(), field.size()), ToUtf8(c.expected.c_str(), c.expected.size() + 1));
  }
  // Without a size, ToUtf8 reads up to the terminator; both single-unit and surrogate-pair text
  // must come back byte for byte.
  EXPECT_EQ(ToUtf8(u"k\u00E4fer"), "k\xC3\xA4"
                                   "fer");
  EXPECT_EQ(ToUtf8(u"\U0001F3B5"), "\xF0\x9F\x8E\xB5");

  // Six bytes hold five characters and a terminator, so "Instrument" becomes "Instr".
  char8 narrow[6];
  std::memset(narrow, '#', sizeof(narrow));
  CopyToChar8(narrow, sizeof(narrow), "Instrument");
  EXPECT_STREQ(narrow, "Instr");
  // The shorter copy must also clear what the longer one left behind, zeroing every byte to the
  // field's end.
  CopyToChar8(narrow, sizeof(narrow), "ab");
  EXPECT_EQ(std::memcmp(narrow, "ab\0\0\0\0", 6), 0);
}

TEST(Vst3HostObjects, MemoryStreamReadsWritesAndSeeks)
{
  // Five bytes are written and then read back from position 1; each call reports through n how
  // many bytes it moved.
  MemoryStream stream;
  uint8 data[5] = {1, 2, 3, 4, 5};
  int32 n = -1;
  ASSERT_EQ(stream.write(data, 5, &n), kResultOk);
  EXPECT_EQ(n, 5);
  int64 pos = -1;
  ASSERT_EQ(stream.seek(1, kIBSeekSet, &pos), kResultOk);
  EXPECT_EQ(pos, 1);
  uint8 out[8] = {};
  ASSERT_EQ(stream.read(out, 8, &n), kResultOk);
  EXPECT_EQ(n, 4); // a read past the end delivers what there is
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[3], 5);
  // At the end, a read still succeeds, with zero bytes.
  ASSERT_EQ(stream.read(out, 8, &n), kResultOk);
  EXPECT_EQ(n, 0);
  // Seeking -1 from the end of a 5-byte stream lands at 4.
  EXPECT_EQ(stream.seek(-1, kIBSeekEnd, &pos), kResultOk);
  EXPECT_EQ(pos, 4);
  // From position 4, a move of -10 would land at -6, before the start, and is refused; a mode of 7
  // and a null buffer are refused too.
  EXPECT_NE(stream.seek(-10, kIBSeekCur, &pos), kResultOk);
  EXPECT_NE(stream.seek(0, 7, &pos), kResultOk);
  EXPECT_NE(stream.read(nullptr, 4, &n), kResultOk);
}

TEST(Vst3HostObjects, ParameterChangesKeepOneQueuePerIdAndRefuseWhenFull)
{
  // The first argument bounds the number of queues and the second bounds the points in each: two
  // ids with two points apiece, as the refusals below show.
  ParameterChangeList changes(2, 2);
  EXPECT_TRUE(changes.Add(7, 0, 0.1));
  EXPECT_TRUE(changes.Add(7, 10, 0.2));
  EXPECT_FALSE(changes.Add(7, 20, 0.3)); // queue full
  EXPECT_TRUE(changes.Add(9, 5, 0.5));
  EXPECT_FALSE(changes.Add(11, 5, 0.5)); // list full
  // Queues are listed in the order their ids first arrived, so index 0 is id 7.
  ASSERT_EQ(changes.getParameterCount(), 2);
  IParamValueQueue* q = changes.getParameterData(0);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->getParameterId(), 7u);
  ASSERT_EQ(q->getPointCount(), 2);
  int32 offset = -1;
  ParamValue value = -1;
  ASSERT_EQ(q->getPoint(1, offset, value), kResultOk);
  EXPECT_EQ(offset, 10);
  EXPECT_EQ(value, 0.2);
  // Point index 2 is past the queue's two points; a queue index outside 0..count-1 yields null
  // rather than an error code.
  EXPECT_NE(q->getPoint(2, offset, value), kResultOk);
  EXPECT_EQ(changes.getParameterData(2), nullptr);
  EXPECT_EQ(changes.getParameterData(-1), nullptr);
  // Clear drops the queues themselves, so the count returns to zero.
  changes.Clear();
  EXPECT_EQ(changes.getParameterCount(), 0);
}

TEST(Vst3HostObjects, EventListHoldsNotesUpToItsCapacity)
{
  // The list holds at most two events; the third add is refused and stores nothing, so index 2
  // stays out of range.
  EventList events(2);
  EXPECT_TRUE(events.AddNoteOn(3, 0, 60, 0.5f));
  EXPECT_TRUE(events.AddNoteOff(9, 1, 61));
  EXPECT_FALSE(events.AddNoteOn(0, 0, 62, 1.0f));
  Event e{};
  ASSERT_EQ(events.getEvent(0, e), kResultOk);
  EXPECT_EQ(e.type, Event::kNoteOnEvent);
  EXPECT_EQ(e.sampleOffset, 3);
  EXPECT_EQ(e.noteOn.pitch, 60);
  EXPECT_EQ(e.noteOn.velocity, 0.5f);
  ASSERT_EQ(events.getEvent(1, e), kResultOk);
  EXPECT_EQ(e.type, Event::kNoteOffEvent);
  EXPECT_EQ(e.noteOff.channel, 1);
  EXPECT_NE(events.getEvent(2, e), kResultOk);
}

// A factory slot as a module holds it, with a builder that counts how often it made a factory.
std::atomic<int> gBuilt{0};
// A create function that always fails by returning null, used to see how createInstance reports a
// failed construction.
FUnknown* CreateNothing(void*)
{
  return nullptr;
}
// Builds a one-class factory whose class id is sixteen bytes of 7, the id the creation checks
// below use. It is given the slot, and the tests expect the slot to be empty once the factory's
// last reference goes. The counter is atomic because the concurrent test builds from four threads.
PluginFactory* BuildTestFactory(FactorySlot& slot)
{
  ++gBuilt;
  PFactoryInfo info{};
  CopyToChar8(info.vendor, sizeof(info.vendor), "Tester");
  info.flags = PFactoryInfo::kUnicode;
  auto* factory = new PluginFactory(info, &slot);
  PClassInfo2 c{};
  std::memset(c.cid, 7, 16);
  c.cardinality = kManyInstances;
  CopyToChar8(c.category, sizeof(c.category), kVstAudioEffectClass);
  CopyToChar8(c.name, sizeof(c.name), "Thing");
  CopyToChar8(c.version, sizeof(c.version), "1.2.3");
  factory->RegisterClass(c, CreateNothing);
  return factory;
}

// While any reference is out, Acquire hands back the same factory without building. Once every
// reference is released, the next Acquire builds a new one, so gBuilt goes from 1 to 2.
TEST(Vst3Factory, SlotSharesOneFactoryAndMakesANewOneAfterTheLastRelease)
{
  FactorySlot slot;
  gBuilt = 0;
  IPluginFactory* a = slot.Acquire(BuildTestFactory);
  IPluginFactory* b = slot.Acquire(BuildTestFactory);
  EXPECT_EQ(a, b);
  EXPECT_EQ(gBuilt.load(), 1);
  EXPECT_EQ(a->countClasses(), 1);
  a->release();
  EXPECT_TRUE(slot.HasFactory());
  b->release();
  EXPECT_FALSE(slot.HasFactory());
  IPluginFactory* c = slot.Acquire(BuildTestFactory);
  EXPECT_EQ(gBuilt.load(), 2);
  EXPECT_EQ(c->countClasses(), 1);

  PClassInfoW w{};
  IPluginFactory3* f3 = nullptr;
  // queryInterface adds a reference of its own, so f3 must be released before c's release can be
  // the last one and empty the slot.
  ASSERT_EQ(c->queryInterface(IPluginFactory3::iid.bytes, reinterpret_cast<void**>(&f3)), kResultOk);
  ASSERT_EQ(f3->getClassInfoUnicode(0, &w), kResultOk);
  EXPECT_EQ(std::u16string(w.name), u"Thing");
  EXPECT_EQ(std::u16string(w.version), u"1.2.3");
  // With a single registered class, index 1 is out of range.
  EXPECT_NE(f3->getClassInfoUnicode(1, &w), kResultOk);
  f3->release();

  // A class whose create function fails yields no object and an error, never a dangling pointer.
  void* obj = reinterpret_cast<void*>(1);
  char cid[16];
  std::memset(cid, 7, 16);
  // Sixteen bytes of 7 match the registered class, whose create function returns null, so this is
  // an error; bytes of 8 match no class and are answered with kNoInterface.
  EXPECT_NE(c->createInstance(cid, IPluginBase::iid.bytes, &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
  std::memset(cid, 8, 16);
  EXPECT_EQ(c->createInstance(cid, IPluginBase::iid.bytes, &obj), kNoInterface);
  c->release();
  EXPECT_FALSE(slot.HasFactory());
}

TEST(Vst3Factory, ConcurrentAcquireAndReleaseNeverShareADeletedFactory)
{
  // Four threads each acquire and release 2000 times, so the slot empties and is rebuilt many
  // times while the other threads are acquiring; any factory that does not report its one class
  // counts as bad.
  FactorySlot slot;
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back(
        [&]
        {
          for (int i = 0; i < 2000; ++i)
          {
            IPluginFactory* f = slot.Acquire(BuildTestFactory);
            if (f->countClasses() != 1) ++bad;
            f->release();
          }
        });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_FALSE(slot.HasFactory());
}

// A host context that counts what is done to it and may be freed while the factory still lives.
class CountingContext : public FUnknown
{
public:
  // Answers with no interface and only counts addRef and release, deleting nothing: the unique_ptr
  // owns each context, and the counts show whether the factory took a reference.
  tresult queryInterface(const TUID, void** obj) override
  {
    if (obj) *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return static_cast<uint32>(++addRefs); }
  uint32 release() override { return static_cast<uint32>(++releases); }
  int addRefs = 0;
  int releases = 0;
};

// Some hosts free the context they gave the factory before releasing the factory: a reference kept on it
// would be released into freed memory.
TEST(Vst3Factory, AHostContextIsAcceptedButNeverKept)
{
  FactorySlot slot;
  IPluginFactory* factory = slot.Acquire(BuildTestFactory);
  IPluginFactory3* f3 = nullptr;
  ASSERT_EQ(factory->queryInterface(IPluginFactory3::iid.bytes, reinterpret_cast<void**>(&f3)), kResultOk);
  auto context = std::make_unique<CountingContext>();
  auto other = std::make_unique<CountingContext>();
  EXPECT_EQ(f3->setHostContext(context.get()), kResultOk);
  EXPECT_EQ(f3->setHostContext(other.get()), kResultOk); // a second context replaces nothing either
  EXPECT_EQ(f3->setHostContext(nullptr), kResultOk);
  EXPECT_EQ(f3->setHostContext(context.get()), kResultOk);
  // Neither context gained or lost a reference, whether it was set, replaced, cleared or set
  // again.
  for (const CountingContext* c : {context.get(), other.get()})
  {
    EXPECT_EQ(c->addRefs, 0);
    EXPECT_EQ(c->releases, 0);
  }
  // The host frees its context first, then lets go of the factory: nothing may touch the context now.
  context.reset();
  other.reset();
  // Both releases come after the contexts are gone, so neither may call into them.
  f3->release();
  factory->release();
  EXPECT_FALSE(slot.HasFactory());
}

// Throwing create functions: the cases expect std::runtime_error to become kInternalError and
// std::bad_alloc to become kOutOfMemory, with obj set to null either way.
FUnknown* CreateThrowing(void*)
{
  throw std::runtime_error("construction failed");
}
FUnknown* CreateOutOfMemory(void*)
{
  throw std::bad_alloc();
}

TEST(Vst3Factory, ExceptionsFromACreateFunctionStayInsideTheFactory)
{
  struct Case
  {
    CreateFunction create;
    tresult expected;
  };
  const Case cases[] = {{CreateThrowing, kInternalError}, {CreateOutOfMemory, kOutOfMemory}};
  for (const Case& c : cases)
  {
    PFactoryInfo info{};
    // A factory with no slot, owned only by its starting reference, which the final release brings
    // to zero.
    auto* factory = new PluginFactory(info, nullptr);
    PClassInfo2 cls{};
    std::memset(cls.cid, 3, 16);
    ASSERT_TRUE(factory->RegisterClass(cls, c.create));
    void* obj = reinterpret_cast<void*>(1);
    // obj starts non-null, so the check that follows proves createInstance wrote null into it.
    EXPECT_EQ(factory->createInstance(cls.cid, FUnknown::iid.bytes, &obj), c.expected);
    EXPECT_EQ(obj, nullptr);
    // A second registration under the same class id, here with no create function, is refused.
    EXPECT_FALSE(factory->RegisterClass(cls, nullptr));
    EXPECT_EQ(factory->release(), 0u);
  }
}

TEST(Vst3Module, CounterStaysAtZeroWhenExitedTooOften)
{
  // Enter returns true each time, and Exit returns true while the count is positive. An Exit at
  // zero returns false and leaves the count at zero rather than going negative.
  ModuleCounter counter;
  int handle = 0;
  EXPECT_TRUE(counter.Enter(&handle));
  EXPECT_EQ(ModuleHandle(), &handle);
  EXPECT_TRUE(counter.Enter(nullptr)); // only the first entry records the handle
  EXPECT_EQ(ModuleHandle(), &handle);
  EXPECT_TRUE(counter.Exit());
  EXPECT_TRUE(counter.Exit());
  EXPECT_FALSE(counter.Exit());
  EXPECT_FALSE(counter.Exit());
  EXPECT_EQ(counter.Count(), 0);
  int other = 0;
  EXPECT_TRUE(counter.Enter(&other)); // seen as a first entry again
  EXPECT_EQ(ModuleHandle(), &other);
  // The module handle is shared state, read through ModuleHandle(); clearing it keeps a pointer to
  // this test's local from reaching later tests.
  SetModuleHandle(nullptr);
}

TEST(Vst3Module, BundleResourcesFolderFromTheModulePath)
{
  // A module inside Contents/<architecture> of a .vst3 bundle finds its resources in the sibling
  // Resources folder; a path outside a bundle, or an empty one, gives an empty string.
  EXPECT_EQ(BundleResourcesPath("/x/A.vst3/Contents/x86_64-linux/A.so"), "/x/A.vst3/Contents/Resources");
  EXPECT_EQ(BundleResourcesPath("/usr/lib/libA.so"), "");
  EXPECT_EQ(BundleResourcesPath(""), "");
  // The address of a function in this binary must resolve to a non-empty path for the file it was
  // loaded from.
  EXPECT_FALSE(ModuleFilePath(reinterpret_cast<const void*>(&BundleResourcesPath)).empty());
}

} // namespace
