#include "engine/MovedBytes.h"

#include <string>

#include "engine/DownloadFileInfo.h"

void LogMoved(const TRunLog& log, const TDownloadFileInfo& entry, const char* how, int64_t bytes) {
  if (entry.TempFile() == entry.PatchFile()) return;
  log.Line(entry.FileName() + ": " + how + ", " + std::to_string(bytes) + " bytes moved");
}
