#pragma once
// The bindings the engine's tests run on: this build's platform.
#ifdef _WIN32
#include "platform/WindowsPlatform.h"
#else
#include "platform/LinuxPlatform.h"
#endif

namespace test_support {

inline TRunPlatform TestPlatform() {
#ifdef _WIN32
  return WindowsPlatform();
#else
  return LinuxPlatform();
#endif
}

}  // namespace test_support
