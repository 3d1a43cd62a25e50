#pragma once
// Where a client's WinHTTP session comes from: WinHTTP keeps cookies per session, so clients
// that share cookies share a session, and a session is made anew only when the settings it was
// opened with change.
#include <memory>
#include <mutex>

#include "platform/win32/WinHttpSession.h"

class TSessionSource {
 public:
  // The session for `settings`, thread-safe. Throws TWin32Error when none can be opened.
  std::shared_ptr<const win32::TWinHttpSession> For(const win32::THttpSettings& settings);

 private:
  std::mutex mutex_;
  std::shared_ptr<const win32::TWinHttpSession> session_;
};
