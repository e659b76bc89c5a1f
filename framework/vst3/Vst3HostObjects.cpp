/*
 * Backs the host-side objects with simple storage. MemoryStream keeps a byte vector and a position
 * that read, write and seek share. The parameter list and event list hand out slots from room
 * allocated at construction and count how many are in use. Clear and Reset only zero these counts,
 * so the next block overwrites earlier data in place. A full list reports kOutOfMemory or null
 * instead of growing.
 */
#include "Vst3HostObjects.h"

#include <algorithm>
#include <cstring>

namespace vst3
{

// Copies what lies between the position and the end and advances by that amount. At or past the
// end it reads 0 bytes and still succeeds. For example, with 10 bytes at position 8, a request for
// 5 reads 2 and the position becomes 10.
tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
  if (numBytesRead) *numBytesRead = 0;
  // A null buffer is allowed only with a count of 0.
  if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
  const int64 size = static_cast<int64>(mBytes.size());
  const int64 available = std::max<int64>(0, size - mPosition);
  const int32 n = static_cast<int32>(std::min<int64>(available, numBytes));
  if (n > 0) std::memcpy(buffer, mBytes.data() + mPosition, static_cast<size_t>(n));
  mPosition += n;
  if (numBytesRead) *numBytesRead = n;
  return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
  if (numBytesWritten) *numBytesWritten = 0;
  if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
  // Writing past the end grows the vector. A gap left by an earlier seek beyond the end is filled
  // with zero bytes by resize.
  const size_t end = static_cast<size_t>(mPosition) + static_cast<size_t>(numBytes);
  if (end > mBytes.size()) mBytes.resize(end);
  if (numBytes > 0) std::memcpy(mBytes.data() + mPosition, buffer, static_cast<size_t>(numBytes));
  mPosition += numBytes;
  if (numBytesWritten) *numBytesWritten = numBytes;
  return kResultOk;
}

// Moves relative to the start, the position or the end. A target past the end is accepted; a
// negative one is refused and leaves the position unchanged.
tresult MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
  int64 base = 0;
  switch (mode)
  {
  case kIBSeekSet:
    base = 0;
    break;
  case kIBSeekCur:
    base = mPosition;
    break;
  case kIBSeekEnd:
    base = static_cast<int64>(mBytes.size());
    break;
  default:
    return kInvalidArgument;
  }
  const int64 target = base + pos;
  if (target < 0) return kInvalidArgument;
  mPosition = target;
  if (result) *result = mPosition;
  return kResultOk;
}

tresult MemoryStream::tell(int64* pos)
{
  if (pos == nullptr) return kInvalidArgument;
  *pos = mPosition;
  return kResultOk;
}

tresult ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
  if (index < 0 || index >= mCount) return kInvalidArgument;
  sampleOffset = mPoints[static_cast<size_t>(index)].offset;
  value = mPoints[static_cast<size_t>(index)].value;
  return kResultOk;
}

// Points are stored in arrival order, without sorting or merging by offset, and the returned index
// is the point's slot.
tresult ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
  if (mCount >= static_cast<int32>(mPoints.size())) return kOutOfMemory;
  index = mCount;
  mPoints[static_cast<size_t>(mCount++)] = {sampleOffset, value};
  return kResultOk;
}

// Every queue is allocated here, maxParams queues of pointsPerParam points each, so adding data
// during a block allocates nothing.
ParameterChangeList::ParameterChangeList(int32 maxParams, int32 pointsPerParam)
{
  mQueues.reserve(static_cast<size_t>(maxParams));
  for (int32 i = 0; i < maxParams; ++i)
    mQueues.push_back(std::make_unique<ParamValueQueue>(pointsPerParam));
}

IParamValueQueue* ParameterChangeList::getParameterData(int32 index)
{
  if (index < 0 || index >= mCount) return nullptr;
  return mQueues[static_cast<size_t>(index)].get();
}

// An id already in the list returns its existing queue, so a parameter never gets two. Otherwise
// the next unused queue is reset to the id, which drops points left from an earlier block.
IParamValueQueue* ParameterChangeList::addParameterData(const ParamID& id, int32& index)
{
  for (int32 i = 0; i < mCount; ++i)
    if (mQueues[static_cast<size_t>(i)]->getParameterId() == id)
    {
      index = i;
      return mQueues[static_cast<size_t>(i)].get();
    }
  // Returns null when all maxParams queues are in use.
  if (mCount >= static_cast<int32>(mQueues.size())) return nullptr;
  index = mCount;
  mQueues[static_cast<size_t>(mCount)]->Reset(id);
  return mQueues[static_cast<size_t>(mCount++)].get();
}

// For example, two Add calls for the same id give one queue with two points; an id that finds the
// list full returns false.
bool ParameterChangeList::Add(ParamID id, int32 sampleOffset, ParamValue value)
{
  int32 index = 0;
  IParamValueQueue* queue = addParameterData(id, index);
  int32 pointIndex = 0;
  return queue != nullptr && queue->addPoint(sampleOffset, value, pointIndex) == kResultOk;
}

tresult EventList::getEvent(int32 index, Event& e)
{
  if (index < 0 || index >= mCount) return kInvalidArgument;
  e = mEvents[static_cast<size_t>(index)];
  return kResultOk;
}

// The event is copied into the next free slot; when all slots are used, the call returns
// kOutOfMemory.
tresult EventList::addEvent(Event& e)
{
  if (mCount >= static_cast<int32>(mEvents.size())) return kOutOfMemory;
  mEvents[static_cast<size_t>(mCount++)] = e;
  return kResultOk;
}

bool EventList::AddNoteOn(int32 sampleOffset, int16 channel, int16 pitch, float velocity, int32 noteId)
{
  // Zero-initialised, so busIndex, ppqPosition and the unused union bytes are 0.
  Event e{};
  e.sampleOffset = sampleOffset;
  e.type = Event::kNoteOnEvent;
  e.flags = Event::kIsLive;
  // Values follow NoteOnEvent's field order: channel, pitch, tuning 0, velocity, length 0, noteId.
  e.noteOn = {channel, pitch, 0.0f, velocity, 0, noteId};
  return addEvent(e) == kResultOk;
}

bool EventList::AddNoteOff(int32 sampleOffset, int16 channel, int16 pitch, float velocity, int32 noteId)
{
  Event e{};
  e.sampleOffset = sampleOffset;
  e.type = Event::kNoteOffEvent;
  e.flags = Event::kIsLive;
  // Values follow NoteOffEvent's own field order, which differs from NoteOnEvent: channel, pitch,
  // velocity, noteId, tuning 0.
  e.noteOff = {channel, pitch, velocity, noteId, 0.0f};
  return addEvent(e) == kResultOk;
}

} // namespace vst3
