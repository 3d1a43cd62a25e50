#pragma once
// File operations the update steps need, with the guarantees they rely on.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/Stream.h"

class EFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Something of that name exists and it is not a directory.
bool FileExists(const std::string& path);
// Something of that name exists, of whatever kind (a dangling link counts).
bool PathExists(const std::string& path);
// Removes a file; false when it could not be removed.
bool DeleteFile(const std::string& path);
// Renames without ever overwriting: fails when `to` exists.
bool RenameFile(const std::string& from, const std::string& to);
enum class TExchangeResult { Done, Unsupported, Failed };
// Swaps two existing names in one step, so that a crash leaves each name with a whole file.
// Unsupported when the file system cannot do that.
TExchangeResult ExchangeFiles(const std::string& a, const std::string& b);
// Gives `to` the permission bits of `from`; false when either is missing.
bool CopyPermissions(const std::string& from, const std::string& to);
// Flushes a directory's entries to disk, so renames in it survive a power cut.
void SyncDirectory(const std::string& dir);

// A file created (or emptied) for writing by this program alone. Throws EFileError with the
// full path and the system's reason when it cannot be created, is in use, or cannot be written.
class TFileStream : public TStream {
 public:
  explicit TFileStream(const std::string& path);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  void Write(const char* data, std::size_t size) override;
  // Flushes written data to disk.
  void Sync();
  // Closes the file; later writes fail. Throws when the close reports an error.
  void Close();
  int64_t Written() const { return written_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  int64_t written_ = 0;
};
