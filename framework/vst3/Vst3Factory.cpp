/*
 * Keeps a list of registered classes, each with its 8-bit record and a UTF-16 copy made at
 * registration, and answers the host's class queries and createInstance from that list. When a
 * FactorySlot is given, reference counting goes through it. Acquire hands out the existing factory
 * with one more reference. The last release clears the slot under the same lock before the factory
 * deletes itself. createInstance builds the object through the class's create function and hands
 * back only the interface reference the host asked for.
 */
#include "Vst3Factory.h"

#include "Vst3Strings.h"

#include <cstring>
#include <new>

namespace vst3
{

PluginFactory::PluginFactory(const PFactoryInfo& info, FactorySlot* slot) : mInfo(info), mSlot(slot)
{
  // Room for a few classes up front; the module registers one.
  mClasses.reserve(10);
}

PluginFactory::~PluginFactory() = default;

// Fields with the same layout are copied as bytes, and the four text fields are widened to UTF-16.
// A class id registered twice is listed twice, and createInstance uses the first.
bool PluginFactory::RegisterClass(const PClassInfo2& info, CreateFunction create)
{
  if (create == nullptr) return false;
  Entry entry{};
  entry.info = info;
  entry.create = create;
  PClassInfoW& w = entry.infoW;
  std::memcpy(w.cid, info.cid, sizeof(w.cid));
  w.cardinality = info.cardinality;
  std::memcpy(w.category, info.category, sizeof(w.category));
  w.classFlags = info.classFlags;
  std::memcpy(w.subCategories, info.subCategories, sizeof(w.subCategories));
  // The 8-bit fields may lack a terminator when full; copy through a terminated buffer.
  auto widen = [](char16* out, size_t outSize, const char8* in, size_t inSize)
  {
    // strnlen stops at the field size, so a name that fills its field without a terminator is
    // still read only up to the field's end.
    std::string text(in, strnlen(in, inSize));
    CopyToChar16(out, outSize, text.c_str());
  };
  widen(w.name, 64, info.name, sizeof(info.name));
  widen(w.vendor, 64, info.vendor, sizeof(info.vendor));
  widen(w.version, 64, info.version, sizeof(info.version));
  widen(w.sdkVersion, 64, info.sdkVersion, sizeof(info.sdkVersion));
  mClasses.push_back(entry);
  return true;
}

tresult PluginFactory::queryInterface(const TUID iid, void** obj)
{
  if (obj == nullptr) return kInvalidArgument;
  // All four factory interfaces map to the one IPluginFactory3 base, which extends the others, so
  // one pointer serves every version.
  if (IidEquals(iid, FUnknown::iid) || IidEquals(iid, IPluginFactory::iid) ||
      IidEquals(iid, IPluginFactory2::iid) || IidEquals(iid, IPluginFactory3::iid))
  {
    *obj = static_cast<IPluginFactory3*>(this);
    addRef();
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32 PluginFactory::addRef()
{
  return ++mRefs;
}

uint32 PluginFactory::release()
{
  // With a slot, the decrement and the clearing of the slot happen under its lock, so Acquire
  // cannot hand out this factory between its reaching zero and its deletion.
  const uint32 left = mSlot ? mSlot->ReleaseReference(this) : --mRefs;
  if (left == 0) delete this;
  return left;
}

tresult PluginFactory::getFactoryInfo(PFactoryInfo* info)
{
  if (info == nullptr) return kInvalidArgument;
  *info = mInfo;
  return kResultOk;
}

int32 PluginFactory::countClasses()
{
  return static_cast<int32>(mClasses.size());
}

tresult PluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
  if (info == nullptr) return kInvalidArgument;
  // Indices outside 0 to countClasses()-1 are rejected before the vector is touched.
  if (index < 0 || index >= countClasses()) return kInvalidArgument;
  const PClassInfo2& c = mClasses[static_cast<size_t>(index)].info;
  // The older record takes only cid, cardinality, category and name from the stored PClassInfo2.
  std::memcpy(info->cid, c.cid, sizeof(info->cid));
  info->cardinality = c.cardinality;
  std::memcpy(info->category, c.category, sizeof(info->category));
  std::memcpy(info->name, c.name, sizeof(info->name));
  return kResultOk;
}

tresult PluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
  if (info == nullptr) return kInvalidArgument;
  if (index < 0 || index >= countClasses()) return kInvalidArgument;
  *info = mClasses[static_cast<size_t>(index)].info;
  return kResultOk;
}

tresult PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
  if (info == nullptr) return kInvalidArgument;
  if (index < 0 || index >= countClasses()) return kInvalidArgument;
  *info = mClasses[static_cast<size_t>(index)].infoW;
  return kResultOk;
}

tresult PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (cid == nullptr || iid == nullptr) return kInvalidArgument;
  for (const Entry& entry : mClasses)
  {
    // Compares the 16-byte class id byte for byte; the first matching entry is used.
    if (std::memcmp(entry.info.cid, cid, 16) != 0) continue;
    FUnknown* instance = nullptr;
    // Exceptions from the create function become result codes, so none reaches the host.
    try
    {
      instance = entry.create(nullptr);
    }
    catch (const std::bad_alloc&)
    {
      return kOutOfMemory;
    }
    catch (...)
    {
      return kInternalError;
    }
    if (instance == nullptr) return kInternalError;
    // Trace: create returns a count of 1, a successful query raises it to 2, and the release below
    // brings it back to 1, held by the host. On a failed query, that release drops the only
    // reference and frees the object.
    const tresult result = instance->queryInterface(iid, obj);
    // The object came with one reference of its own; the host keeps only the one queryInterface took.
    instance->release();
    // Any query failure is reported as kNoInterface, whatever code queryInterface returned.
    if (result != kResultOk)
    {
      *obj = nullptr;
      return kNoInterface;
    }
    return kResultOk;
  }
  return kNoInterface;
}

tresult PluginFactory::setHostContext(FUnknown*)
{
  // Nothing here needs the host's services, so no reference is taken: some hosts free their context before
  // they release the factory, and a reference kept for nothing would then be released into freed memory.
  return kResultOk;
}

IPluginFactory* FactorySlot::Acquire(Builder build)
{
  std::lock_guard<std::mutex> lock(mMutex);
  // The count is raised directly rather than through addRef, under the lock that ReleaseReference
  // also takes.
  if (mFactory)
  {
    ++mFactory->mRefs;
    return mFactory;
  }
  // build receives the slot so the new factory reports its last release here. A null result leaves
  // the slot empty, and the next Acquire tries again.
  mFactory = build(*this);
  return mFactory;
}

bool FactorySlot::HasFactory()
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mFactory != nullptr;
}

uint32 FactorySlot::ReleaseReference(PluginFactory* factory)
{
  std::lock_guard<std::mutex> lock(mMutex);
  const uint32 left = --factory->mRefs;
  // The slot is cleared only while it still points at this factory, so a different factory
  // reaching zero does not empty it.
  if (left == 0 && mFactory == factory) mFactory = nullptr;
  return left;
}

} // namespace vst3
