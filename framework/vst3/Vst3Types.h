// Our own declaration of the VST3 binary interface: the basic types, result codes and interface
// identifiers every other VST3 declaration builds on. Linux x86-64, non-COM layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vst3
{

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using tresult = int32_t;
using TBool = uint8_t;
using char8 = char;
using char16 = char16_t;
using TChar = char16_t;
using FIDString = const char*;
using CString = const char8*;
using String128 = TChar[128];
using TUID = char[16];

using ParamID = uint32;
using ParamValue = double;
using UnitID = int32;
using ProgramListID = int32;
using CtrlNumber = int16;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using SpeakerArrangement = uint64;
using TSamples = int64;
using TQuarterNotes = double;
using Sample32 = float;
using Sample64 = double;

// Result codes as hosts on Linux expect them (the non-COM values).
enum : tresult
{
  kNoInterface = -1,
  kResultOk = 0,
  kResultTrue = 0,
  kResultFalse = 1,
  kInvalidArgument = 2,
  kNotImplemented = 3,
  kInternalError = 4,
  kNotInitialized = 5,
  kOutOfMemory = 6,
};

// An interface identifier: the four 32-bit words of the published value, each stored most significant byte
// first, which is the byte order non-COM platforms compare.
struct Iid
{
  char bytes[16];

  constexpr bool operator==(const Iid& other) const
  {
    for (int i = 0; i < 16; ++i)
      if (bytes[i] != other.bytes[i]) return false;
    return true;
  }
};

constexpr Iid MakeIid(uint32 l1, uint32 l2, uint32 l3, uint32 l4)
{
  Iid iid{};
  const uint32 words[4] = {l1, l2, l3, l4};
  for (int w = 0; w < 4; ++w)
    for (int b = 0; b < 4; ++b)
      iid.bytes[w * 4 + b] = static_cast<char>((words[w] >> (24 - 8 * b)) & 0xFF);
  return iid;
}

// [any-thread] True when the 16 bytes at `id` (as a host passes them) name the interface `iid`.
inline bool IidEquals(const void* id, const Iid& iid)
{
  return id != nullptr && std::memcmp(id, iid.bytes, 16) == 0;
}

} // namespace vst3
