// Counts heap allocations made by this process while counting is armed: the test binary replaces
// the global operator new family and (outside sanitizer builds) malloc and its relatives.
#pragma once

#include <cstdint>

namespace vq_test
{

// Starts counting from zero.
void arm_allocation_counter();
// Stops counting and returns the number of allocations seen since arming.
uint64_t disarm_allocation_counter();
// False when the build could not hook malloc itself (sanitizers own it); operator new is always hooked.
bool malloc_is_hooked();

} // namespace vq_test
