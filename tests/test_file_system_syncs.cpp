// A pass over a whole file system spares a file its own flush only when it began after the
// file's last change, ended well, and went over the file's own file system.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/posix/FileSystemSyncs.h"
#include "platform/posix/Files.h"
#include "support/TempDir.h"

namespace {

using test_support::ReadFile;
using test_support::TempDir;

constexpr dev_t kDisk = 41;
constexpr dev_t kOtherDisk = 42;

TEST(FileSystemSyncsTest, APassCoversOnlyWhatWasWrittenBeforeItBeganOnItsDisk) {
  enum class TStep { Write, Begin, End, EndOther };
  struct Case {
    const char* what;
    std::vector<TStep> steps;
    bool covered;
  };
  const Case cases[] = {
      {"no pass at all", {TStep::Write}, false},
      {"a pass begun and ended after the write", {TStep::Write, TStep::Begin, TStep::End}, true},
      {"a pass begun before the write", {TStep::Begin, TStep::Write, TStep::End}, false},
      {"a pass that has not ended (or failed)", {TStep::Write, TStep::Begin}, false},
      {"a pass over another file system", {TStep::Write, TStep::Begin, TStep::EndOther}, false},
      {"a later pass after a write between two",
       {TStep::Begin, TStep::Write, TStep::End, TStep::Begin, TStep::End},
       true},
      {"an earlier pass ending after a later one began",
       {TStep::Begin, TStep::Write, TStep::Begin, TStep::End},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFileSystemSyncs syncs;
    uint64_t written = 0;
    std::vector<uint64_t> begun;  // passes begun and not yet ended, oldest first
    for (const TStep step : c.steps) {
      switch (step) {
        case TStep::Write:
          written = syncs.Mark();
          break;
        case TStep::Begin:
          begun.push_back(syncs.Begin());
          break;
        case TStep::End:
        case TStep::EndOther:
          syncs.Ended(step == TStep::End ? kDisk : kOtherDisk, begun.front());
          begun.erase(begun.begin());
          break;
      }
    }
    EXPECT_EQ(syncs.Covers(kDisk, written), c.covered);
  }
}

// The real file after a real pass: its bytes and its mode are there, however its flush ended.
TEST(FileSystemSyncsTest, AWorkFileFlushedAfterAPassKeepsEveryByte) {
  struct Case {
    const char* what;
    bool writeAfterPass;
  };
  for (const Case c : {Case{"all written before the pass", false},
                       Case{"the last piece written after it", true}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.path() + "/f.bin.bak";
    TPosixWorkFile file(path);
    file.Write("before", 6);
    file.Drain();
    ASSERT_TRUE(SyncFileSystem(dir.path()));
    if (c.writeAfterPass) file.Write(" after", 6);
    file.SyncAfterPass();
    file.Close();
    EXPECT_EQ(ReadFile(path), c.writeAfterPass ? "before after" : "before");
  }
}

}  // namespace
