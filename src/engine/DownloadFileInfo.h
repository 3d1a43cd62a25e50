#pragma once
// One file named by the update list: where it comes from, its local names, and the swap that
// puts the downloaded copy in place while keeping the previous one aside.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/RunPlace.h"
#include "engine/ListedPatch.h"
#include "trust/FileCheck.h"

class TIniSource;
class TRunFiles;

// The highest FILEn index read from an update list.
constexpr int MaxUpdateFiles = 256;

class TDownloadFileInfo {
 public:
  TDownloadFileInfo() = default;

  const std::string& LocalFile() const { return localFile_; }
  const std::string& URL() const { return url_; }
  const std::string& TempFile() const { return tempFile_; }
  const std::string& FileName() const { return fileName_; }
  const std::string& Version() const { return version_; }
  // Length the server announced: 0 until known, -1 when it announced none.
  int64_t Size() const { return size_; }
  bool NeedUpdate() const { return needUpdate_; }
  // The size and SHA-256 that the list gives for the file; a download must have exactly these.
  const std::optional<TFileCheck>& Check() const { return check_; }
  // The SIZEn the list gives, bound by a hash or not: what a check says will come down.
  std::optional<int64_t> ListedSize() const { return listedSize_; }
  // True for an entry that counts as a failed download without being requested: a signed list
  // that gives no valid size and hash for it.
  bool Unverifiable() const { return unverifiable_; }

  void SetURL(std::string url) { url_ = std::move(url); }
  void SetVersion(std::string version) { version_ = std::move(version); }
  void SetSize(int64_t size) { size_ = size; }
  void SetCheck(std::optional<TFileCheck> check) { check_ = check; }
  void SetListedSize(std::optional<int64_t> size) { listedSize_ = size; }
  void SetUnverifiable() { unverifiable_ = true; }
  // The installed file already is the one the list describes: nothing to fetch, swap or ask.
  void SetUpToDate() { needUpdate_ = false; }
  // The installed file changed after it was found up to date: it is fetched after all.
  void SetChanged() { needUpdate_ = true; }
  // Marks the entry as one never to be requested or installed, like a name that is not plain,
  // for the reason `why` when one is given.
  void Refuse(std::string why = {}) {
    refused_ = true;
    if (refusal_.empty()) refusal_ = std::move(why);
  }
  // Why the entry was refused, when that was said; empty otherwise.
  const std::string& Refusal() const { return refusal_; }
  // Whether the entry may be requested at all: a plain name that was not refused.
  bool Allowed() const;

  // Names the entry locally, in the application directory `dir`; false when it is not to be
  // downloaded (a name that could lead outside it leaves LocalFile and TempFile empty).
  bool Prepare(const std::string& dir);
  // Puts TempFile in the place of LocalFile, keeping the previous copy as LocalFile + ".del".
  // On false the installed file is back under its own name as far as the renames allow.
  bool ReplaceFile(TRunFiles& files, std::string* why = nullptr);
  std::string OldFile() const { return localFile_ + ".del"; }

  // The patches the list offers for the entry, and the one chosen for its installed copy
  // (nullptr: the whole file comes down).
  const std::vector<TListedPatch>& Patches() const { return patches_; }
  void SetPatches(std::vector<TListedPatch> patches) { patches_ = std::move(patches); }
  const TListedPatch* Patch() const { return patch_ ? &*patch_ : nullptr; }
  void UsePatch(const TListedPatch* patch) {
    patch_ = patch ? std::optional<TListedPatch>(*patch) : std::nullopt;
  }
  // Where the chosen patch's bytes wait until they are applied.
  std::string PatchFile() const { return localFile_ + ".patch"; }
  // The download of the chosen patch, as an entry of its own named NAME.patch: its URL, its
  // size and hash, and PatchFile as its work file.
  TDownloadFileInfo PatchDownload() const;

 private:
  std::string localFile_;
  std::string url_;
  std::string tempFile_;
  std::string fileName_;
  std::string version_;
  int64_t size_ = 0;
  bool needUpdate_ = true;
  bool refused_ = false;
  std::string refusal_;
  std::optional<TFileCheck> check_;
  std::optional<int64_t> listedSize_;
  bool unverifiable_ = false;
  std::vector<TListedPatch> patches_;
  std::optional<TListedPatch> patch_;
};

// An entry named like another entry's work file (NAME.bak, NAME.del) would be overwritten by
// that entry's download or deleted by its clean-up, so it is refused; so is one named like the
// lock file, which a swap would replace under the run that holds it.
void RefuseWorkNames(const std::vector<std::unique_ptr<TDownloadFileInfo>>& entries);

// Whether `entry` installs the configuration file: its local file is the place's as this
// system's directories compare names (on Windows config.ini and CONFIG.INI are Config.ini).
bool InstallsConfigFile(const TDownloadFileInfo& entry, TRunFiles& files, const TRunPlace& place);

// Entries whose names the system's directories cannot hold as files of their own, or whose work
// files (NAME.bak, NAME.del) would have a name too long for them, are refused.
void RefuseNamesItCannotHold(const std::vector<std::unique_ptr<TDownloadFileInfo>>& entries,
                             TRunFiles& files, const std::string& dir);

// The entries of a saved update list by name alone (URL, local names in `dir`; work names and names
// the system cannot hold refused), for the steps that clean up or put back files after a run.
std::vector<std::unique_ptr<TDownloadFileInfo>> ReadListedNames(const TIniSource& ini,
                                                                const std::string& listFile,
                                                                TRunFiles& files,
                                                                const std::string& dir);
// The same for URLs (or bare local names, which are their own last part) given in order.
std::vector<std::unique_ptr<TDownloadFileInfo>> EntriesNamed(const std::vector<std::string>& urls,
                                                             TRunFiles& files,
                                                             const std::string& dir);
