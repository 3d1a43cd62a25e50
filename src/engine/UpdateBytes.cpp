/*
 * Walks the FILEn entries of a saved list and adds up the listed sizes of those that the installed
 * files do not already match, without fetching anything.
 */
#include "engine/UpdateBytes.h"

#include "core/GlobalFunction.h"
#include "core/IniFile.h"
#include "engine/DownloadFileInfo.h"
#include "engine/RunFiles.h"
#include "trust/FileCheck.h"

TUpdateBytes UpdateDownloadBytes(const TIniSource& ini, TRunFiles& files,
                                 const std::string& listFile, const std::string& dir) {
  const TMemIniFile list(ini, listFile);
  TUpdateBytes total;
  for (int i = 1; i <= MaxUpdateFiles; ++i) {
    const std::string index = std::to_string(i);
    const std::string url = list.ReadString("UPDATEFILE", "FILE" + index);
    // The first gap in the numbering ends the list: with FILE1 and FILE3 alone, only FILE1 is
    // counted.
    if (url.empty()) break;
    const std::string name = GetUrlFileName(url);
    if (!IsPlainFileName(name)) continue;  // never downloaded
    const TListedCheck listed =
        ReadListedCheck(list.ReadString("UPDATEFILE", "SIZE" + index),
                        list.ReadString("UPDATEFILE", "SHA256" + index), index);
    if (!listed.check) {
      // A size alone says what comes down, though not whether the installed file is it.
      const std::optional<std::int64_t> size =
          ParseFileSize(list.ReadString("UPDATEFILE", "SIZE" + index));
      // An entry without a usable size adds 0 and clears complete for good: files to download of
      // 100, unknown and 50 bytes give 150, incomplete.
      total.bytes += size.value_or(0);
      total.complete = total.complete && size.has_value();
      continue;
    }
    if (files.Holds(dir + name, *listed.check)) continue;  // up to date: nothing moves
    total.bytes += listed.check->size;
  }
  return total;
}
