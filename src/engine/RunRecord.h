#pragma once
// The record of the last run's entries, kept in the application directory (kEntriesFileName):
// the release's version, each entry's local name with the size and hash its list gives, and
// whether the release's configuration file is in place. A rollback reads it rather than the
// saved list, which a failed signature, an expired list or a new address can take away; a run
// reads it to tell which listed file a cut-off NAME.bak is the beginning of.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trust/FileCheck.h"

class TRunFiles;

struct TRecordedEntry {
  std::string name;                 // the local file name
  std::optional<TFileCheck> check;  // what a download to NAME.bak is bound to; none: unbound
};

struct TRunRecord {
  std::string version;  // the release's VERSION
  // The release's configuration file is in place, so it landed whole, and its clean-up may have
  // begun: its previous copies are no longer all there.
  bool landed = false;
  std::vector<TRecordedEntry> entries;

  // The entry of that name, or nullptr.
  const TRecordedEntry* Find(const std::string& name) const;
};

// One line per fact: "version V", "landed", "file SHA256 SIZE NAME" ("- -" for an unbound
// entry). A name holds no line feed: it comes from a line of an INI file.
std::string RecordText(const TRunRecord& record);
// Lines it cannot read are passed over.
TRunRecord ParseRecord(std::string_view text);

// The record in `appPath`; nothing when there is none or it cannot be read.
std::optional<TRunRecord> ReadRunRecord(TRunFiles& files, const std::string& appPath);
// Replaces the record in `appPath` whole. Throws EFileError with the path and the reason.
void WriteRunRecord(TRunFiles& files, const std::string& appPath, const TRunRecord& record);
