// Sessions reused while their settings hold.
#include "platform/win32/SessionSource.h"

namespace {

bool Same(const win32::THttpSettings& a, const win32::THttpSettings& b) {
  return a.userAgent == b.userAgent && a.proxy == b.proxy &&
         a.followRedirects == b.followRedirects && a.stallSeconds == b.stallSeconds &&
         a.maxBytesPerSecond == b.maxBytesPerSecond && a.caFile == b.caFile;
}

}  // namespace

std::shared_ptr<const win32::TWinHttpSession> TSessionSource::For(
    const win32::THttpSettings& settings) {
  const std::lock_guard lock(mutex_);
  if (!session_ || !Same(session_->Settings(), settings))
    session_ = std::make_shared<const win32::TWinHttpSession>(settings);
  return session_;
}
