#pragma once
// The log's line for each file that came down: how ("patch", "whole") and the bytes moved.
#include <cstdint>

#include "engine/RunLog.h"

class TDownloadFileInfo;

// Says nothing of a patch's own download: its line comes once the patch is applied.
void LogMoved(const TRunLog& log, const TDownloadFileInfo& entry, const char* how, int64_t bytes);
