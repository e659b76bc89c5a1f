// Counts heap allocations made by the calling thread between two calls, to prove the audio path allocates
// nothing. Works by replacing malloc and friends in the test program; unavailable under the sanitizers.
#pragma once

namespace vqtest
{

bool AllocationCountingAvailable();
// Starts counting the calling thread's allocations from zero.
void BeginCountingAllocations();
// Stops counting and returns how many allocations the calling thread made since Begin (-1 when unavailable).
long EndCountingAllocations();

} // namespace vqtest
