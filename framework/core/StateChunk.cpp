/*
 * Encodes values a byte at a time by shifting, so the stored order is little-endian on any
 * machine; readers pass a position and use the returned one for the next read.
 */
#include "StateChunk.h"

#include <bit>
#include <cstring>

namespace iplug
{

int StateChunk::PutDouble(double value)
{
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  uint8_t bytes[8];
  // Byte i takes bits 8i to 8i+7, so 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 8; ++i)
    bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  return PutBytes(bytes, 8);
}

int StateChunk::PutInt32(int32_t value)
{
  const uint32_t bits = static_cast<uint32_t>(value);
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  return PutBytes(bytes, 4);
}

int StateChunk::PutBytes(const void* data, int size)
{
  // Null data or a size of zero or less appends nothing, and the current size is still returned.
  if (data && size > 0)
  {
    const auto* bytes = static_cast<const uint8_t*>(data);
    mBytes.insert(mBytes.end(), bytes, bytes + size);
  }
  return Size();
}

int StateChunk::GetDouble(double& value, int pos) const
{
  // Comparing Size() - pos rather than pos + 8 avoids overflow; for example, size 10 and pos 5
  // leaves 5 bytes, so the read fails.
  if (pos < 0 || Size() - pos < 8) return -1;
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i)
    bits |= static_cast<uint64_t>(mBytes[pos + i]) << (8 * i);
  value = std::bit_cast<double>(bits);
  return pos + 8;
}

int StateChunk::GetInt32(int32_t& value, int pos) const
{
  if (pos < 0 || Size() - pos < 4) return -1;
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i)
    bits |= static_cast<uint32_t>(mBytes[pos + i]) << (8 * i);
  value = static_cast<int32_t>(bits);
  return pos + 4;
}

void StateChunk::Resize(int size)
{
  // A negative size empties the chunk.
  mBytes.resize(size > 0 ? static_cast<size_t>(size) : 0, 0);
}

} // namespace iplug
