#pragma once
// The bindings the engine's tests run on: this build's platform.
#ifdef _WIN32
#include "platform/WindowsPlatform.h"
#else
#include "platform/LinuxPlatform.h"
#endif
#include "engine/RunIni.h"

namespace test_support {

inline TRunPlatform TestPlatform() {
#ifdef _WIN32
  return WindowsPlatform();
#else
  return LinuxPlatform();
#endif
}

// INI files as a run on this build's platform reads them: real files, the platform's decoder.
inline const TIniSource& TestIni() {
  static const TRunIni ini(TestPlatform().files, TestPlatform().decoder);
  return ini;
}

}  // namespace test_support
