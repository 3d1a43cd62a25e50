#pragma once
// The run's file operations on Win32: the work-file, swap and lock primitives behind the
// engine's interface. Windows keeps no notes with work files, and has no directory to sync.
#include "engine/RunFiles.h"

class TWin32RunFiles : public TRunFiles {
 public:
  std::unique_ptr<TRunLock> Lock(const std::string& dir) override;
  std::unique_ptr<TWorkFile> Create(const std::string& path) override;
  std::unique_ptr<TWorkFile> Resume(const std::string& path, int64_t below) override;
  bool Delete(const std::string& path) override;
  bool Exists(const std::string& path) override;
  bool Holds(const std::string& path, const TFileCheck& check) override;
  std::optional<TSha256Digest> Digest(const std::string& path) override;
  std::unique_ptr<TMappedFile> Map(const std::string& path, std::string& why) override;
  std::string SwapIn(const std::string& installed, const std::string& copy,
                     const std::string& old) override;
  std::string PutBack(const std::string& old, const std::string& installed) override;
  // Renames are made with MOVEFILE_WRITE_THROUGH; a directory has nothing more to flush.
  void SyncDirectory(const std::string&) override {}
  bool SyncFileSystem(const std::string&) override { return false; }
  void SetFlushAnchor(const std::string&) override {}
  // No note outlives a run here, so nothing needs a boot's identity.
  std::string BootId() override { return {}; }
  std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) override;
  TFileText ReadText(const std::string& path, std::size_t limit) override;
  void WriteWhole(const std::string& path, const std::string& work,
                  const std::string& text) override;
  std::string AppendLog(const std::string& path, const std::string& line, int64_t limit) override;
  // The space this user may still take on the volume, and the volume's size.
  std::optional<TDiskSpace> FreeSpace(const std::string& path) override;
  // Device names, names Win32 would change, reserved and control characters, short-name
  // aliases, and names equal to another's (or to its work file) when case is ignored; and any
  // name the application directory resolves to a file stored under another name (Wine's short
  // names have their own form).
  std::vector<bool> NamesItCannotHold(const std::string& dir,
                                      const std::vector<std::string>& names) override;
  // At most 255 UTF-16 units, as NTFS and FAT hold them.
  bool NameFits(const std::string& name) override;
  // Without trailing dots and blanks, in upper case: as Win32 compares names.
  std::string NameKey(const std::string& name) override;
};
