// Memory blocks behind LocalAlloc and GlobalAlloc (declared in win16.h),
// and the hooks that tests use to make allocations fail and to find leaks.
#pragma once

#include <cstdint>

// Makes the n-th LocalAlloc or GlobalAlloc from now fail (1 = the next one);
// 0 switches the hook off. The failing call switches it off as well.
void FailNthAllocation(uint32_t n);

// Blocks allocated by LocalAlloc or GlobalAlloc and not yet freed.
uint32_t LiveAllocationCount();
