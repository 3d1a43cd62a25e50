#pragma once
#include <cstdint>

// Milliseconds since an arbitrary fixed point (CLOCK_MONOTONIC), truncated to 32 bits.
// Differences taken as uint32_t survive the wrap after 49.7 days.
uint32_t GetTickCount();
