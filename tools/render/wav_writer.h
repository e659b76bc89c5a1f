// Writes interleaved stereo doubles as a 24-bit PCM RIFF/WAVE file.
#pragma once

#include <string>
#include <vector>

namespace vqrender
{

// Samples are clipped to [-1, 1]. Returns false (with a message in error) when the file cannot be written.
bool write_wav24(const std::string& path, const std::vector<double>& interleaved, int rate,
                 std::string& error);

} // namespace vqrender
