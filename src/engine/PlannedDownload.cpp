// What a check tells of the update it found: the bytes its run would download, from the list
// and the installed files alone (no request beyond the check's own).
#include "engine/UpdateRun.h"

void TUpdateRun::PlanDownload() {
  BuildFileList(false);
  TPlannedBytes planned;
  for (const auto& entry : FileList) {
    if (!entry->NeedUpdate() || !entry->Allowed() || entry->Unverifiable()) continue;
    if (entry->Patch())
      planned.bytes += entry->Patch()->check.size;
    else if (entry->Check())
      planned.bytes += entry->Check()->size;
    else if (entry->ListedSize())
      planned.bytes += *entry->ListedSize();  // a size alone says what comes down
    else
      planned.complete = false;
  }
  planned_ = planned;
}
