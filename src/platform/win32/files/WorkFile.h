#pragma once
// A work file of the run (NAME.bak) on Windows: a handle to a file of the run's own. Windows
// keeps no notes with it here, so a cut-off download is never taken up by its hash state.
#include "engine/RunFiles.h"
#include "platform/win32/files/FileHandle.h"

class TWin32WorkFile : public TWorkFile {
 public:
  // `resumed`: the bytes the file already holds, the handle at their end.
  TWin32WorkFile(TFileHandle file, std::string path, int64_t resumed);

  void Write(const char* data, std::size_t size) override;
  void Drain() override {}
  void Sync() override;
  void Close() override;
  bool CopyPermissions(const std::string& installed) override;
  void StartWriteback() override {}
  void StartOver() override;
  void DropCached(int64_t, int64_t) const override {}
  void ReadResumed(TStream& sink) const override;
  int64_t Written() const override { return written_; }
  int64_t End() const override { return resumed_ + written_; }
  int64_t Resumed() const override { return resumed_; }
  const std::string& Path() const override { return path_; }

  std::optional<TFileStamp> Stamp() const override { return std::nullopt; }
  std::optional<std::string> ReadNote(const std::string&) const override { return std::nullopt; }
  bool WriteNote(const std::string&, const std::string&) override { return false; }
  void RemoveNote(const std::string&) override {}
  // Sets the new file's end at `room` bytes and maps it for writing.
  std::unique_ptr<TOutputMapping> MapOutput(int64_t room, std::string& why) override;

 private:
  void Check(bool ok, const std::string& what) const;

  TFileHandle file_;
  std::string path_;
  int64_t resumed_;
  int64_t written_ = 0;
};
