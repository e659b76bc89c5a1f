// Our own declaration of the VST3 binary interface: the component and audio-processor side: buses,
// processing setup and data, events and per-block parameter changes.
#pragma once

#include "Vst3Base.h"

namespace vst3
{

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// These enum values are part of the binary interface that the host sends and reads, so they must
// keep these numbers.
enum MediaTypes : int32
{
  kAudio = 0,
  kEvent = 1,
};

enum BusDirections : int32
{
  kInput = 0,
  kOutput = 1,
};

enum BusTypes : int32
{
  kMain = 0,
  kAux = 1,
};

enum IoModes : int32
{
  kSimple = 0,
  kAdvanced = 1,
  kOfflineProcessing = 2,
};

// Describes one bus for getBusInfo; flags combines BusFlags bits.
struct BusInfo
{
  enum BusFlags : uint32
  {
    kDefaultActive = 1 << 0,
    kIsControlVoltage = 1 << 1,
  };
  MediaType mediaType;
  BusDirection direction;
  int32 channelCount;
  String128 name;
  BusType busType;
  uint32 flags;
};

struct RoutingInfo
{
  MediaType mediaType;
  int32 busIndex;
  int32 channel;
};

// Members are pure virtual and in a set order because the host calls through the vtable. Adding,
// removing or reordering members breaks the binary interface.
class IComponent : public IPluginBase
{
public:
  virtual tresult getControllerClassId(TUID classId) = 0;
  virtual tresult setIoMode(IoMode mode) = 0;
  virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
  virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
  virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
  virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
  virtual tresult setActive(TBool state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
  static constexpr Iid iid = MakeIid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
};

// The symbolicSampleSize field in ProcessSetup and ProcessData takes one of these values, and that
// value decides which AudioBusBuffers pointer is valid.
enum SymbolicSampleSizes : int32
{
  kSample32 = 0,
  kSample64 = 1,
};

enum ProcessModes : int32
{
  kRealtime = 0,
  kPrefetch = 1,
  kOffline = 2,
};

namespace SpeakerArr
{
// Each set bit stands for one speaker; kStereo sets bits 0 and 1, and kEmpty sets none.
inline constexpr SpeakerArrangement kEmpty = 0;
inline constexpr SpeakerArrangement kMono = 1ull << 19;
inline constexpr SpeakerArrangement kStereo = (1ull << 0) | (1ull << 1);
} // namespace SpeakerArr

struct ProcessSetup
{
  int32 processMode;
  int32 symbolicSampleSize;
  int32 maxSamplesPerBlock;
  double sampleRate;
};

// channelBuffers32 is valid when symbolicSampleSize is kSample32, and channelBuffers64 when it is
// kSample64. Both share the same storage, and silenceFlags holds one bit per channel.
struct AudioBusBuffers
{
  int32 numChannels;
  uint64 silenceFlags;
  union
  {
    Sample32** channelBuffers32;
    Sample64** channelBuffers64;
  };
};

struct Chord
{
  uint8 keyNote;
  uint8 rootNote;
  int16 chordMask;
};

struct FrameRate
{
  uint32 framesPerSecond;
  uint32 flags;
};

// The bits in state say which of the following fields hold valid data. The bits are not in
// ascending order, and each keeps its interface value.
struct ProcessContext
{
  enum StatesAndFlags : uint32
  {
    kPlaying = 1 << 1,
    kCycleActive = 1 << 2,
    kRecording = 1 << 3,
    kSystemTimeValid = 1 << 8,
    kContTimeValid = 1 << 17,
    kProjectTimeMusicValid = 1 << 9,
    kBarPositionValid = 1 << 11,
    kCycleValid = 1 << 12,
    kTempoValid = 1 << 10,
    kTimeSigValid = 1 << 13,
    kChordValid = 1 << 18,
    kSmpteValid = 1 << 14,
    kClockValid = 1 << 15,
  };
  uint32 state;
  double sampleRate;
  TSamples projectTimeSamples;
  int64 systemTime;
  TSamples continousTimeSamples;
  TQuarterNotes projectTimeMusic;
  TQuarterNotes barPositionMusic;
  TQuarterNotes cycleStartMusic;
  TQuarterNotes cycleEndMusic;
  double tempo;
  int32 timeSigNumerator;
  int32 timeSigDenominator;
  Chord chord;
  int32 smpteOffsetSubframes;
  FrameRate frameRate;
  int32 samplesToNextClock;
};

struct NoteOnEvent
{
  int16 channel;
  int16 pitch;
  float tuning;
  float velocity;
  int32 length;
  int32 noteId;
};

struct NoteOffEvent
{
  int16 channel;
  int16 pitch;
  float velocity;
  int32 noteId;
  float tuning;
};

struct DataEvent
{
  uint32 size;
  uint32 type;
  const uint8* bytes;
};

struct PolyPressureEvent
{
  int16 channel;
  int16 pitch;
  float pressure;
  int32 noteId;
};

struct NoteExpressionValueEvent
{
  uint32 typeId;
  int32 noteId;
  double value;
};

struct NoteExpressionTextEvent
{
  uint32 typeId;
  int32 noteId;
  uint32 textLen;
  const TChar* text;
};

struct ChordEvent
{
  int16 root;
  int16 bassNote;
  int16 mask;
  uint16 textLen;
  const TChar* text;
};

struct ScaleEvent
{
  int16 root;
  int16 mask;
  uint16 textLen;
  const TChar* text;
};

struct LegacyMIDICCOutEvent
{
  uint8 controlNumber;
  int8 channel;
  int8 value;
  int8 value2;
};

// type selects which union member is valid; for example, kNoteOnEvent means noteOn. Readers check
// type before touching the union.
struct Event
{
  enum EventFlags : uint16
  {
    kIsLive = 1 << 0,
    kUserReserved1 = 1 << 14,
    kUserReserved2 = 1 << 15,
  };
  enum EventTypes : uint16
  {
    kNoteOnEvent = 0,
    kNoteOffEvent = 1,
    kDataEvent = 2,
    kPolyPressureEvent = 3,
    kNoteExpressionValueEvent = 4,
    kNoteExpressionTextEvent = 5,
    kChordEvent = 6,
    kScaleEvent = 7,
    // The largest uint16 value, set apart from the sequentially numbered types.
    kLegacyMIDICCOutEvent = 65535,
  };
  int32 busIndex;
  int32 sampleOffset;
  TQuarterNotes ppqPosition;
  uint16 flags;
  uint16 type;
  union
  {
    NoteOnEvent noteOn;
    NoteOffEvent noteOff;
    DataEvent data;
    PolyPressureEvent polyPressure;
    NoteExpressionValueEvent noteExpressionValue;
    NoteExpressionTextEvent noteExpressionText;
    ChordEvent chord;
    ScaleEvent scale;
    LegacyMIDICCOutEvent midiCCOut;
  };
};

class IEventList : public FUnknown
{
public:
  virtual int32 getEventCount() = 0;
  virtual tresult getEvent(int32 index, Event& e) = 0;
  virtual tresult addEvent(Event& e) = 0;
  static constexpr Iid iid = MakeIid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
};

class IParamValueQueue : public FUnknown
{
public:
  virtual ParamID getParameterId() = 0;
  virtual int32 getPointCount() = 0;
  virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
  virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
  static constexpr Iid iid = MakeIid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
};

class IParameterChanges : public FUnknown
{
public:
  virtual int32 getParameterCount() = 0;
  virtual IParamValueQueue* getParameterData(int32 index) = 0;
  virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;
  static constexpr Iid iid = MakeIid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
};

struct ProcessData
{
  int32 processMode;
  int32 symbolicSampleSize;
  int32 numSamples;
  int32 numInputs;
  int32 numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;
};

class IAudioProcessor : public FUnknown
{
public:
  virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                     int32 numOuts) = 0;
  virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
  virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
  virtual uint32 getLatencySamples() = 0;
  virtual tresult setupProcessing(ProcessSetup& setup) = 0;
  virtual tresult setProcessing(TBool state) = 0;
  virtual tresult process(ProcessData& data) = 0;
  virtual uint32 getTailSamples() = 0;
  static constexpr Iid iid = MakeIid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
};

// getTailSamples answers kNoTail for no tail, and kInfiniteTail (all bits set) for a tail that
// never ends.
inline constexpr uint32 kNoTail = 0;
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;

// Lets a processor tell the host which parts of the process context it reads (none, for us).
class IProcessContextRequirements : public FUnknown
{
public:
  virtual uint32 getProcessContextRequirements() = 0;
  static constexpr Iid iid = MakeIid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// These asserts pin each layout to the size the host expects, so a change in field order, type or
// padding stops the build. For example, BusInfo has three 4-byte fields, a 256-byte name and two
// more 4-byte fields, which make 276.
static_assert(sizeof(BusInfo) == 276);
// ProcessSetup has three int32 fields (12 bytes), padded to 16 for the 8-byte sampleRate, giving
// 24.
static_assert(sizeof(ProcessSetup) == 24);
// AudioBusBuffers has numChannels (4 bytes) and 4 bytes of padding to align the 8-byte
// silenceFlags, then 8 bytes for the pointer union: 24 in all on a 64-bit build.
static_assert(sizeof(AudioBusBuffers) == 24);
// ProcessData's five int32 fields take 20 bytes, padded to 24 where inputs starts, and seven
// 8-byte pointers then reach 80.
static_assert(sizeof(ProcessData) == 80);
// ProcessContext has state plus 4 bytes of padding, then eight 8-byte fields that put tempo at 72.
// The remaining fields reach 108, and padding rounds the size up to 112.
static_assert(sizeof(ProcessContext) == 112);
// NoteOnEvent has two int16 fields and four 4-byte fields with no padding, 20 bytes; NoteOffEvent
// has one 4-byte field fewer, 16 bytes.
static_assert(sizeof(NoteOnEvent) == 20);
static_assert(sizeof(NoteOffEvent) == 16);
// Event's header fields take 20 bytes, padded to 24 for the union. The union's largest member,
// NoteExpressionTextEvent, takes 24 bytes with its pointer, bringing the total to 48.
static_assert(sizeof(Event) == 48);
static_assert(offsetof(Event, noteOn) == 24);
static_assert(offsetof(ProcessData, inputs) == 24);
static_assert(offsetof(ProcessContext, tempo) == 72);

} // namespace vst3
