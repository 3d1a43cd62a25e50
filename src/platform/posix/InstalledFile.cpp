#include "platform/posix/InstalledFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "platform/posix/FileNotes.h"
#include "trust/HashRecord.h"

namespace {

class ReadFd {
 public:
  // Without blocking: opening a FIFO for reading would wait for a writer that never comes.
  // Only a regular file is read after that, where the flag changes nothing.
  explicit ReadFd(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) {}
  ~ReadFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadFd(const ReadFd&) = delete;
  ReadFd& operator=(const ReadFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::optional<TSha256Digest> HashAll(int fd, int64_t size) {
  TSha256 hash;
  std::vector<char> buf(1 << 20);
  int64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    hash.Update(buf.data(), static_cast<std::size_t>(n));
    total += n;
  }
  if (total != size) return std::nullopt;
  return hash.Final();
}

// Notes the digest so that the next run can skip the reading. Only for a file whose last
// change lay a timestamp tick before the hashing began (a write during it, or within the same
// tick, would keep the same time) and whose bytes are on disk (a note that outlived them after
// a crash would vouch for lost bytes).
void Record(int fd, const TFileStamp& stamp, bool settled, const TSha256Digest& digest) {
  if (!settled || StampOf(fd) != stamp || !SyncFileData(fd)) return;
  WriteFileNote(fd, kDigestNote, DigestRecord(stamp, digest));
}

}  // namespace

std::optional<TSha256Digest> InstalledDigest(const std::string& path) {
  const ReadFd fd(path);
  if (fd.get() < 0) return std::nullopt;
  const auto stamp = StampOf(fd.get());
  if (!stamp) return std::nullopt;
  if (const auto note = ReadFileNote(fd.get(), kDigestNote))
    if (const auto digest = RecordedDigest(*note, *stamp)) return digest;
  const bool settled = ChangeSettled(fd.get());
  const auto digest = HashAll(fd.get(), stamp->size);
  if (digest) Record(fd.get(), *stamp, settled, *digest);
  return digest;
}

bool HoldsFile(const std::string& path, const TFileCheck& check) {
  const ReadFd fd(path);
  if (fd.get() < 0) return false;
  const auto stamp = StampOf(fd.get());
  if (!stamp || stamp->size != check.size) return false;
  if (const auto note = ReadFileNote(fd.get(), kDigestNote))
    if (const auto digest = RecordedDigest(*note, *stamp)) return *digest == check.sha256;
  const bool settled = ChangeSettled(fd.get());
  const auto digest = HashAll(fd.get(), check.size);
  if (!digest || *digest != check.sha256) return false;
  Record(fd.get(), *stamp, settled, *digest);
  return true;
}
