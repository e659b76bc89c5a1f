// The module's class factory: a reference-counted IPluginFactory3 holding the registered classes, and the
// module-wide slot that creates it on demand and forgets it on its last release.
#pragma once

#include "Vst3Base.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace vst3
{

class FactorySlot;

// Makes one object of a registered class and returns it with one reference, or null.
using CreateFunction = FUnknown* (*)(void* context);

class PluginFactory final : public IPluginFactory3
{
public:
  // [any-thread] A factory with reference count 1 and no classes. `slot` (may be null) is told of the last
  // release under its lock.
  PluginFactory(const PFactoryInfo& info, FactorySlot* slot);

  // [any-thread] Adds a class; its UTF-16 record is derived from `info`. False for a null create function.
  bool RegisterClass(const PClassInfo2& info, CreateFunction create);

  tresult queryInterface(const TUID iid, void** obj) override;
  uint32 addRef() override;
  uint32 release() override;

  tresult getFactoryInfo(PFactoryInfo* info) override;
  int32 countClasses() override;
  tresult getClassInfo(int32 index, PClassInfo* info) override;
  tresult createInstance(FIDString cid, FIDString iid, void** obj) override;
  tresult getClassInfo2(int32 index, PClassInfo2* info) override;
  tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override;
  // Accepted and not kept: the factory uses no host service, so it neither adds nor releases a reference.
  tresult setHostContext(FUnknown* context) override;

private:
  friend class FactorySlot;
  ~PluginFactory();

  struct Entry
  {
    PClassInfo2 info;
    PClassInfoW infoW;
    CreateFunction create;
  };

  PFactoryInfo mInfo;
  FactorySlot* mSlot;
  std::atomic<uint32> mRefs{1};
  std::vector<Entry> mClasses;
};

// One factory at a time per module. Creation and the last release are serialised by one lock, so a host
// thread asking for the factory never receives one that another thread is deleting.
class FactorySlot
{
public:
  using Builder = PluginFactory* (*)(FactorySlot& slot);

  // [any-thread] The current factory with one more reference, or a new one made by `build` (which returns it
  // with reference count 1) when there is none.
  IPluginFactory* Acquire(Builder build);

  // [any-thread] True while a factory exists (for tests).
  bool HasFactory();

private:
  friend class PluginFactory;
  // Called by a factory's release: decrements under the lock and forgets the factory at zero; the count left.
  uint32 ReleaseReference(PluginFactory* factory);

  std::mutex mMutex;
  PluginFactory* mFactory = nullptr;
};

} // namespace vst3
