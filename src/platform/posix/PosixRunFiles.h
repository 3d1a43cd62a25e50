/*
 * Declares the engine's file interface for POSIX; the engine calls it through the base class.
 * Locks, work files and mappings come back as unique_ptr, so the caller owns them and ends them by
 * dropping the pointer.
 */
#pragma once
// The file operations of a run on a POSIX file system (Linux).
#include "engine/RunFiles.h"

class TPosixRunFiles : public TRunFiles {
 public:
  std::unique_ptr<TRunLock> Lock(const std::string& dir) override;
  std::unique_ptr<TWorkFile> Create(const std::string& path) override;
  std::unique_ptr<TWorkFile> Resume(const std::string& path, int64_t below) override;
  bool Delete(const std::string& path) override;
  bool Exists(const std::string& path) override;
  bool Holds(const std::string& path, const TFileCheck& check) override;
  std::optional<TSha256Digest> Digest(const std::string& path) override;
  std::unique_ptr<TMappedFile> Map(const std::string& path, std::string& why) override;
  // Empty when the swap is done, otherwise what failed and why; PutBack answers in the same way.
  std::string SwapIn(const std::string& installed, const std::string& copy,
                     const std::string& old) override;
  std::string PutBack(const std::string& old, const std::string& installed) override;
  void SyncDirectory(const std::string& dir) override;
  bool SyncFileSystem(const std::string& dir) override;
  void SetFlushAnchor(const std::string& path) override;
  std::string BootId() override;
  // Gives no reason when it returns nothing and refuses a symlink, where ReadText follows one and
  // names the reason.
  std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) override;
  TFileText ReadText(const std::string& path, std::size_t limit) override;
  // Reports failure by throwing EFileError, unlike the swap methods, which return it as text.
  void WriteWhole(const std::string& path, const std::string& work,
                  const std::string& text) override;
  std::string AppendLog(const std::string& path, const std::string& line, int64_t limit) override;
  // What statvfs says an unprivileged user may still take, and the file system's size.
  std::optional<TDiskSpace> FreeSpace(const std::string& path) override;
};
