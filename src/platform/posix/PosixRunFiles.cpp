/*
 * Adapts the engine's file interface to the platform's free functions and small classes. Nearly
 * every method passes its arguments straight on and the object keeps no state, so a result, a
 * reason in text or an exception reaches the engine just as the called function gave it. Only
 * FreeSpace asks the system itself.
 */
#include "platform/posix/PosixRunFiles.h"

#include <sys/statvfs.h>

#include <cerrno>

#include "platform/posix/FileNotes.h"
#include "platform/posix/Files.h"
#include "platform/posix/InstalledFile.h"
#include "platform/posix/LogFile.h"
#include "platform/posix/MappedFile.h"
#include "platform/posix/SmallFile.h"
#include "platform/posix/Swap.h"
#include "platform/posix/TextFile.h"

namespace {

// The directory lock is a member, so it lives exactly as long as the object that Lock returns; a
// caller that drops the pointer early ends it early.
class TPosixLock : public TRunLock {
 public:
  explicit TPosixLock(const std::string& dir) : lock_(dir) {}
  bool Acquired() const override { return lock_.Acquired(); }

 private:
  TDirectoryLock lock_;
};

}  // namespace

std::unique_ptr<TRunLock> TPosixRunFiles::Lock(const std::string& dir) {
  return std::make_unique<TPosixLock>(dir);
}

std::unique_ptr<TWorkFile> TPosixRunFiles::Create(const std::string& path) {
  return std::make_unique<TPosixWorkFile>(path);
}

std::unique_ptr<TWorkFile> TPosixRunFiles::Resume(const std::string& path, int64_t below) {
  return TPosixWorkFile::Resume(path, below);
}

bool TPosixRunFiles::Delete(const std::string& path) {
  return DeleteFile(path);
}

bool TPosixRunFiles::Exists(const std::string& path) {
  return PathExists(path);
}

bool TPosixRunFiles::Holds(const std::string& path, const TFileCheck& check) {
  return HoldsFile(path, check);
}

std::optional<TSha256Digest> TPosixRunFiles::Digest(const std::string& path) {
  return InstalledDigest(path);
}

std::unique_ptr<TMappedFile> TPosixRunFiles::Map(const std::string& path, std::string& why) {
  return MapFile(path, why);
}

// Three paths of one type: the compiler would not notice two of them exchanged, so the order must
// stay that of SwapFileIn.
std::string TPosixRunFiles::SwapIn(const std::string& installed, const std::string& copy,
                                   const std::string& old) {
  return SwapFileIn(installed, copy, old);
}

// Here the previous copy comes first, the reverse of SwapIn's order.
std::string TPosixRunFiles::PutBack(const std::string& old, const std::string& installed) {
  return PutFileBack(old, installed);
}

// The leading :: picks the free function. Without it the name would find this method, which would
// call itself without end; SyncFileSystem and BootId need it for the same reason.
void TPosixRunFiles::SyncDirectory(const std::string& dir) {
  ::SyncDirectory(dir);
}

bool TPosixRunFiles::SyncFileSystem(const std::string& dir) {
  return ::SyncFileSystem(dir);
}

void TPosixRunFiles::SetFlushAnchor(const std::string& path) {
  SetBackgroundFlushAnchor(path);
}

std::string TPosixRunFiles::BootId() {
  return ::BootId();
}

std::optional<std::string> TPosixRunFiles::ReadSmallFile(const std::string& path,
                                                         std::size_t limit) {
  return ReadRegularFile(path, limit);
}

TFileText TPosixRunFiles::ReadText(const std::string& path, std::size_t limit) {
  return ReadTextFile(path, limit);
}

void TPosixRunFiles::WriteWhole(const std::string& path, const std::string& work,
                                const std::string& text) {
  WriteFileWhole(path, work, text);
}

std::string TPosixRunFiles::AppendLog(const std::string& path, const std::string& line,
                                      int64_t limit) {
  return AppendLogLine(path, line, limit);
}

std::optional<TDiskSpace> TPosixRunFiles::FreeSpace(const std::string& path) {
  struct statvfs st {};
  // No value means the space is unknown, which a caller must not confuse with a full disk.
  if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
  // statvfs counts blocks in units of f_frsize, not f_bsize: 1000 available blocks of 4096 bytes
  // give 4096000. The casts come before the multiplication so that it is done in 64 bits.
  const auto unit = static_cast<int64_t>(st.f_frsize);
  return TDiskSpace{static_cast<int64_t>(st.f_bavail) * unit,
                    static_cast<int64_t>(st.f_blocks) * unit};
}
