// A body's hashing that nobody will read any more (a cancelled download, a stopped decode) is
// let go of at once: the worker must not go on reading what is still queued, which on a
// processor without SHA instructions holds a cancel up by tens of milliseconds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/AlignedBlock.h"
#include "core/Stream.h"
#include "support/TempDir.h"
#include "trust/BackgroundSha256.h"
#include "trust/BoundStream.h"
#include "trust/FileCheck.h"

namespace {

constexpr std::size_t kMapped = std::size_t{256} << 20;

// A block over a sparse file's mapping: its pages come into memory only as they are read, so
// what stays out of memory was never hashed.
class TSparseBlock {
 public:
  explicit TSparseBlock(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(kMapped)) != 0) throw std::runtime_error(path);
    void* at = ::mmap(nullptr, kMapped, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (at == MAP_FAILED) throw std::runtime_error("mmap " + path);
    auto block = std::make_shared<TAlignedBlock>();
    block->data = TLargePages(static_cast<char*>(at), TLargePagesFree{kMapped});
    block->size = kMapped;
    base_ = at;
    block_ = std::move(block);
  }

  TSharedBlock Take() { return std::move(block_); }

  // Pages of the mapping in memory; the mapping must still be there.
  std::size_t ResidentPages() const {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((kMapped + page - 1) / page);
    if (::mincore(base_, kMapped, in.data()) != 0) return in.size();
    std::size_t n = 0;
    for (unsigned char c : in) n += c & 1;
    return n;
  }
  std::size_t Pages() const { return kMapped / static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

 private:
  void* base_ = nullptr;
  TSharedBlock block_;
};

TEST(HashLetGo, UnreadHashingDropsWhatIsQueued) {
  const struct {
    const char* name;
    bool viaBoundStream;
  } cases[] = {{"the hasher itself", false}, {"a bound body cut off", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    TSparseBlock sparse(dir.path() + "sparse");
    TSharedBlock block = sparse.Take();
    const TAlignedBlock* raw = block.get();
    std::shared_ptr<const TAlignedBlock> watch = block;  // keeps the mapping for mincore
    if (c.viaBoundStream) {
      // A stream that hands its blocks to the hashing, as the file stream does.
      class TSharing : public TStream {
       public:
        explicit TSharing(TSharedBlock b) : block_(std::move(b)) {}
        void Write(const char*, std::size_t) override {
          if (reader_ && block_) reader_(std::move(block_), 0);
        }
        bool ShareBlocks(TBlockReader reader) override {
          reader_ = std::move(reader);
          return true;
        }

       private:
        TSharedBlock block_;
        TBlockReader reader_;
      } sharing(std::move(block));
      TFileCheck check;
      check.size = static_cast<int64_t>(kMapped);
      check.sha256 = TSha256Digest{};
      TBoundStream bound(sharing, check);
      bound.Write(raw->data.get(), kMapped);  // never read here: the stream shares the block
    } else {
      TBackgroundSha256 background;
      background.Share(std::move(block), 0);
    }
    // Both are gone without a digest asked for: at most the first pieces were read.
    EXPECT_LT(sparse.ResidentPages(), sparse.Pages() / 4);
  }
}

}  // namespace
