// A growable byte buffer holding serialised parameter state: little-endian doubles and integers.
#pragma once

#include <cstdint>
#include <vector>

namespace iplug
{

// Bytes written in order and read back from a position. Values are stored little-endian whatever the machine.
// Not thread-safe: one thread fills or reads a chunk at a time.
class StateChunk
{
public:
  // [any-thread] Appends 8 bytes: the IEEE-754 double, little-endian. Returns the new size.
  int PutDouble(double value);
  // [any-thread] Appends 4 bytes: the two's-complement int32, little-endian. Returns the new size.
  int PutInt32(int32_t value);
  // [any-thread] Appends raw bytes. Returns the new size.
  int PutBytes(const void* data, int size);

  // [any-thread] Reads 8 bytes at `pos` into `value`; returns pos + 8, or -1 (value untouched) when fewer
  // than 8 bytes remain from pos or pos is negative.
  int GetDouble(double& value, int pos) const;
  // [any-thread] Reads 4 bytes at `pos`; returns pos + 4, or -1 when fewer than 4 remain.
  int GetInt32(int32_t& value, int pos) const;

  int Size() const { return static_cast<int>(mBytes.size()); }
  const uint8_t* Data() const { return mBytes.data(); }
  void Clear() { mBytes.clear(); }
  // Resizes to `size` bytes; new bytes are zero.
  void Resize(int size);
  bool operator==(const StateChunk& other) const = default;

private:
  std::vector<uint8_t> mBytes;
};

} // namespace iplug
