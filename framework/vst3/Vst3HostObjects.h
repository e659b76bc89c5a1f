// Plain implementations of the objects a VST3 host hands a plug-in: a byte stream in memory, an event list
// and per-block parameter changes. Used by test hosts and tools. Each is owned by its creator: addRef and
// release only count, they never delete.
#pragma once

#include "Vst3Processor.h"

#include <atomic>
#include <memory>
#include <vector>

namespace vst3
{

// Shared FUnknown plumbing for creator-owned objects answering one interface besides FUnknown.
template <class Interface> class HostObject : public Interface
{
public:
  tresult queryInterface(const TUID id, void** obj) override
  {
    if (obj == nullptr) return kInvalidArgument;
    if (IidEquals(id, FUnknown::iid) || IidEquals(id, Interface::iid))
    {
      *obj = static_cast<Interface*>(this);
      addRef();
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return ++mRefs; }
  uint32 release() override { return --mRefs; }
  // [any-thread] References taken by the plug-in and not yet given back (0 when it kept none).
  int References() const { return static_cast<int>(mRefs.load()) - 1; }

private:
  std::atomic<uint32> mRefs{1};
};

// A growable in-memory stream. [any-thread, one thread at a time]
class MemoryStream : public HostObject<IBStream>
{
public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8> bytes) : mBytes(std::move(bytes)) {}

  tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
  tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
  tresult seek(int64 pos, int32 mode, int64* result) override;
  tresult tell(int64* pos) override;

  const std::vector<uint8>& Bytes() const { return mBytes; }
  int64 Position() const { return mPosition; }
  void Rewind() { mPosition = 0; }

protected:
  std::vector<uint8> mBytes;
  int64 mPosition = 0;
};

// Parameter changes of one block with room fixed at construction, so filling it never allocates.
class ParamValueQueue : public HostObject<IParamValueQueue>
{
public:
  explicit ParamValueQueue(int32 capacity = 64) : mPoints(static_cast<size_t>(capacity)) {}
  ParamID getParameterId() override { return mId; }
  int32 getPointCount() override { return mCount; }
  tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
  tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

  void Reset(ParamID id)
  {
    mId = id;
    mCount = 0;
  }

private:
  struct Point
  {
    int32 offset = 0;
    ParamValue value = 0.0;
  };
  ParamID mId = 0;
  int32 mCount = 0;
  std::vector<Point> mPoints;
};

class ParameterChangeList : public HostObject<IParameterChanges>
{
public:
  explicit ParameterChangeList(int32 maxParams = 256, int32 pointsPerParam = 64);
  int32 getParameterCount() override { return mCount; }
  IParamValueQueue* getParameterData(int32 index) override;
  IParamValueQueue* addParameterData(const ParamID& id, int32& index) override;

  // [audio-thread] Empties the list for the next block; keeps its room.
  void Clear() { mCount = 0; }
  // Adds one point for `id`, making its queue when needed. False when the list or the queue is full.
  bool Add(ParamID id, int32 sampleOffset, ParamValue value);

private:
  int32 mCount = 0;
  std::vector<std::unique_ptr<ParamValueQueue>> mQueues;
};

class EventList : public HostObject<IEventList>
{
public:
  explicit EventList(int32 capacity = 512) : mEvents(static_cast<size_t>(capacity)) {}
  int32 getEventCount() override { return mCount; }
  tresult getEvent(int32 index, Event& e) override;
  tresult addEvent(Event& e) override;

  void Clear() { mCount = 0; }
  bool AddNoteOn(int32 sampleOffset, int16 channel, int16 pitch, float velocity, int32 noteId = -1);
  bool AddNoteOff(int32 sampleOffset, int16 channel, int16 pitch, float velocity = 0.0f, int32 noteId = -1);

private:
  int32 mCount = 0;
  std::vector<Event> mEvents;
};

} // namespace vst3
