// The installed copy of a changed file is read at most once per run: the up-to-date check and
// the patch choice share one digest. A copy whose note still speaks for it (one a run
// installed, or one a run has read before) is not read at all; one changed since is read again.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/inotify.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/CheckCountingFiles.h"
#include "support/RunFixture.h"
#include "support/Sha256Hex.h"
#include "support/ShownTexts.h"
#include "support/UpdateList.h"
#include "support/ZstdPatch.h"
#include "trust/HashRecord.h"

using test_support::kSuccess;
using test_support::MakePatch;
using test_support::RandomBytes;
using test_support::ReadFile;
using test_support::Response;
using test_support::RunTest;
using test_support::Server;
using test_support::Sha256Hex;
using test_support::UpdateList;
using test_support::WriteFile;

namespace {

// Whether any process read one file (its inode, under whatever name) since the watch began:
// the kernel's access events, which read(2) makes and a mapping does not.
class TReadWatch {
 public:
  explicit TReadWatch(const std::string& path)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
        watch_(fd_ < 0 ? -1 : ::inotify_add_watch(fd_, path.c_str(), IN_ACCESS)) {}
  ~TReadWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  TReadWatch(const TReadWatch&) = delete;
  TReadWatch& operator=(const TReadWatch&) = delete;

  bool Watching() const { return watch_ >= 0; }
  // Events wait in the queue until read, so all of the run's are there once it has ended.
  bool Read() const {
    alignas(inotify_event) char buf[4096];
    bool read = false;
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
        read = read || (event->mask & IN_ACCESS) != 0;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return read;
  }

 private:
  int fd_;
  int watch_;
};

bool HasDigestNote(const std::string& path) {
  return ::getxattr(path.c_str(), kDigestNote.c_str(), nullptr, 0) > 0;
}

// How the installed f.bin came to be before the run that is watched.
enum class Before {
  ByHand,            // written by someone else just now: no note
  Noted,             // written long enough ago, and read once by the system, which noted it
  NotedThenChanged,  // noted, then rewritten with other bytes of the same size
  PatchedRun,        // installed by a patched run
  WholeRun,          // installed by a run that took the whole file
};

class InstalledReadsTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    ASSERT_TRUE(test_support::CanMakePatches()) << "zstd is not installed (scripts/setup)";
    old_ = RandomBytes(1 << 20, 11);
    new_ = old_;
    new_.insert(5000, RandomBytes(30000, 12));
    patch_ = MakePatch(old_, new_);
  }

  // The list of 2.0 (f.bin bound to the new bytes, with a patch from the old ones where
  // `patched`) and Config.ini at 1.0; GET /f.patch answers `patch`.
  void Serve(bool patched, const Response& patch) {
    UpdateList list("2.0");
    list.File(Server().url("/f.bin"))
        .Key("SIZE", std::to_string(new_.size()))
        .Key("SHA256", Sha256Hex(new_));
    if (patched)
      list.Line("PATCH1_1=" + Server().url("/f.patch"))
          .Line("PATCHFROM1_1=" + Sha256Hex(old_))
          .Line("PATCHSIZE1_1=" + std::to_string(patch_.size()))
          .Line("PATCHSHA2561_1=" + Sha256Hex(patch_));
    Server().on("*", "/list.ini", Response{.body = list.Text()});
    Server().on("HEAD", "/f.bin", Response{.body = new_});
    Server().on("GET", "/f.bin", Response{.body = new_});
    Server().on("GET", "/f.patch", patch);
    WriteFile(app / "Config.ini", "[UPDATE]\nLISTADDRESS=" + Server().url("/list.ini") +
                                      "\nLOGFILE=run.log\n[INFO]\nVERSION=1.0\n");
    test_support::RemoveFile(app / "run.log");
  }

  // The old bytes at f.bin, settled past the file system's timestamp tick and read once by
  // the system, as a run's up-to-date check reads it.
  void InstallNotedOld() {
    WriteFile(app / "f.bin", old_);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(test_support::TestPlatform().files.Digest(app / "f.bin"), DigestOf(old_));
    ASSERT_TRUE(HasDigestNote(app / "f.bin"));
  }

  void Prepare(Before before) {
    switch (before) {
      case Before::ByHand:
        WriteFile(app / "f.bin", old_);
        return;
      case Before::Noted:
        return InstallNotedOld();
      case Before::NotedThenChanged: {
        InstallNotedOld();
        std::string changed = old_;
        changed[100] ^= 1;
        WriteFile(app / "f.bin", changed);  // a new write: a new modification time
        return;
      }
      case Before::PatchedRun:
      case Before::WholeRun:
        WriteFile(app / "f.bin", old_);
        Serve(before == Before::PatchedRun, Response{.body = patch_});
        Click();
        ASSERT_EQ(Messages(), std::vector<std::string>{kSuccess});
        ASSERT_TRUE(ReadFile(app / "f.bin") == new_);
        ASSERT_TRUE(HasDigestNote(app / "f.bin"));
        StartClean();
        RunIn(app.path());
        return;
    }
  }

  static TSha256Digest DigestOf(const std::string& bytes) {
    TSha256 hash;
    hash.Update(bytes.data(), bytes.size());
    return hash.Final();
  }

  std::string old_, new_, patch_;
};

const std::vector<std::string> kUpToDate = {"HEAD /list.ini", "GET /list.ini"};
const std::vector<std::string> kPatchOnly = {"HEAD /list.ini", "GET /list.ini", "HEAD /f.bin",
                                             "GET /f.patch"};
const std::vector<std::string> kPatchThenWhole = {"HEAD /list.ini", "GET /list.ini", "HEAD /f.bin",
                                                  "GET /f.patch", "GET /f.bin"};
const std::vector<std::string> kWholeOnly = {"HEAD /list.ini", "GET /list.ini", "HEAD /f.bin",
                                             "GET /f.bin"};

TEST_F(InstalledReadsTest, TheInstalledFileIsReadAtMostOnceAndNotWhereItsNoteHolds) {
  const Response gone{.status = 404, .reason = "Not Found"};
  const struct {
    const char* label;
    Before before;
    bool patched;    // the watched run's list offers the patch from the old bytes
    Response patch;  // GET /f.patch; a 404 keeps the mapping of a decode out of the watch
    bool read;       // the run read f.bin's bytes
    std::vector<std::string> requests;
    const char* logged;
  } cases[] = {
      {"a copy put in place by hand: hashed once, the patch chosen by that digest", Before::ByHand,
       true, Response{.body = patch_}, true, kPatchOnly, "f.bin: patch, "},
      {"a copy read by an earlier check: the patch chosen by its note", Before::Noted, true, gone,
       false, kPatchThenWhole, "patch for f.bin: "},
      {"a noted copy changed since: read again, no patch fits it", Before::NotedThenChanged, true,
       gone, true, kWholeOnly, "f.bin: whole, "},
      {"the file a patched run installed: up to date by its note", Before::PatchedRun, true, gone,
       false, kUpToDate, "up to date f.bin"},
      {"the file a whole run installed, a list without patches: up to date by its note",
       Before::WholeRun, false, gone, false, kUpToDate, "up to date f.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StartClean();
    RunIn(app.path());
    test_support::RemoveFile(app / "f.bin");
    ASSERT_NO_FATAL_FAILURE(Prepare(c.before));
    Serve(c.patched, c.patch);
    const TReadWatch watch(app / "f.bin");
    ASSERT_TRUE(watch.Watching());
    const TRunPlatform real = test_support::TestPlatform();
    test_support::TCheckCountingFiles files(real.files);
    TUpdateRun counted({real.http, files, real.events, real.clock, real.processes, real.decoder,
                        real.random, real.patches},
                       place, observer);
    if (counted.Execute()) counted.StopUpdate();
    const bool read = watch.Read();  // before this test reads the file itself
    EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    EXPECT_TRUE(ReadFile(app / "f.bin") == new_);
    EXPECT_EQ(Server().requestLines(), c.requests);
    EXPECT_EQ(files.Asked(app / "f.bin"), 1);
    EXPECT_EQ(read, c.read);
    EXPECT_THAT(ReadFile(app / "run.log"), testing::HasSubstr(c.logged));
  }
}

}  // namespace
