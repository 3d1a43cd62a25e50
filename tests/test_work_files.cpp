// Whatever already sits at a work file's name (NAME.bak, the saved list) never receives a
// download and never lets the run write outside the application directory. Each case runs the
// real update in a second process, once as root and once as an ordinary user, so a run that
// blocks (on a FIFO) or fails on permissions is caught within a bounded wait.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ShownTexts.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

namespace {

namespace fs = std::filesystem;
using test_support::ChildProcess;
using test_support::ReadFile;
using test_support::Response;
using test_support::Server;
using test_support::TempDir;
using test_support::WriteFile;
using ::testing::HasSubstr;

constexpr std::chrono::seconds kRunLimit{60};
constexpr uid_t kNobody = 65534;
const std::string kOld(80000, 'o');
const std::string kNew(100000, 'n');

struct Stat {
  bool exists = false;
  bool regular = false;
  bool symlink = false;
  nlink_t links = 0;
  mode_t mode = 0;
};

Stat StatOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {true, S_ISREG(st.st_mode), S_ISLNK(st.st_mode), st.st_nlink, st.st_mode & 07777};
}

// An application directory with `a` (an executable) and `b.txt` installed, and beside it a
// directory outside the application that holds a secret.
class WorkFileTest : public ::testing::Test {
 protected:
  void Prepare() {
    Server().reset();
    fs::create_directory(app_);
    fs::create_directory(outside_);
    WriteFile(app_ + "/Config.ini",
              "[UPDATE]\nLISTADDRESS=" + Server().url("/list.ini") + "\n[INFO]\nVERSION=1.0\n");
    WriteFile(app_ + "/a", kOld);
    ::chmod((app_ + "/a").c_str(), 04755);
    WriteFile(app_ + "/b.txt", "b");
    WriteFile(Secret(), "secret");
    ::chmod(Secret().c_str(), 0600);
    Server().on("*", "/list.ini",
                Response{.body = "[INFO]\nVERSION=2.0\n[UPDATEFILE]\nFILE1=" + Server().url("/a") +
                                 "\nVERSION1=2.0\n"});
  }

  std::string Secret() const { return outside_ + "/secret"; }

  // Runs one update in a child process; as `user`, the whole tree belongs to that user first.
  std::string Run(bool asUser, bool answerNo, bool* exitedZero) {
    std::vector<std::string> argv = {UPDATE_DRIVER_PATH, app_};
    if (asUser) {
      for (const auto& e : fs::recursive_directory_iterator(root_.path()))
        EXPECT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0) << e.path();
      EXPECT_EQ(::chown(root_.path().c_str(), kNobody, kNobody), 0);
      ::chmod((app_ + "/a").c_str(), 04755);  // chown cleared the setuid bit
      argv.insert(argv.begin(),
                  {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    }
    const std::string out = root_ / "driver.out";
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "HOME=" + outside_,
                                    "XDG_RUNTIME_DIR=" + outside_};
    if (answerNo) env.push_back("UPDATE_DRIVER_ANSWER=no");
    ChildProcess run({argv, env, "/", out});
    EXPECT_TRUE(run.WaitFor(kRunLimit)) << "the update did not end: " << ReadFile(out);
    *exitedZero = run.ExitedWith(0);
    const std::string text = ReadFile(out);
    fs::remove(out);
    return text;
  }

  // Nothing outside the application changed or appeared.
  void ExpectOutsideUntouched() {
    EXPECT_EQ(ReadFile(Secret()), "secret");
    EXPECT_EQ(StatOf(Secret()).mode, mode_t{0600});
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(outside_))
      if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename());
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("secret"));
  }

  TempDir root_;
  const std::string app_ = root_ / "app";
  const std::string outside_ = root_ / "outside";
};

struct OccupantCase {
  const char* what;
  std::function<void(const std::string& app, const std::string& outside)> plant;
  bool cutOff = false;  // the download of `a` breaks off
};

TEST_F(WorkFileTest, NothingAtAWorkNameReceivesTheDownload) {
  const OccupantCase cases[] = {
      {"a.bak is a symlink to a file outside",
       [](auto& app, auto& outside) { fs::create_symlink(outside + "/secret", app + "/a.bak"); }},
      {"a.bak is a dangling symlink to a path outside",
       [](auto& app, auto& outside) { fs::create_symlink(outside + "/made", app + "/a.bak"); }},
      {"a.bak is a symlink to b.txt",
       [](auto& app, auto&) { fs::create_symlink(app + "/b.txt", app + "/a.bak"); }},
      {"a.bak is a FIFO",
       [](auto& app, auto&) { ASSERT_EQ(::mkfifo((app + "/a.bak").c_str(), 0644), 0); }},
      {"a.bak is a read-only leftover",
       [](auto& app, auto&) {
         WriteFile(app + "/a.bak", "stale");
         ::chmod((app + "/a.bak").c_str(), 0444);
       }},
      {"the saved list is a symlink to a file outside",
       [](auto& app, auto& outside) {
         fs::create_symlink(outside + "/secret", app + "/list.ini");
       }},
      {"a.bak is a hard link of a, and the download breaks off",
       [](auto& app, auto&) { fs::create_hard_link(app + "/a", app + "/a.bak"); }, true},
  };
  for (const bool asUser : {false, true}) {
    for (const OccupantCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (asUser ? ", as an ordinary user" : ", as root"));
      Prepare();
      Server().on("*", "/a", Response{.body = kNew, .cutAfter = c.cutOff ? 3000 : kNew.size()});
      c.plant(app_, outside_);
      bool exitedZero = false;
      const std::string out = Run(asUser, c.cutOff, &exitedZero);

      const Stat a = StatOf(app_ + "/a");
      EXPECT_TRUE(a.regular);
      EXPECT_EQ(a.links, 1u);
      EXPECT_EQ(ReadFile(app_ + "/a"), c.cutOff ? kOld : kNew);
      // Only the rwx bits pass to a new copy.
      EXPECT_EQ(a.mode, c.cutOff ? mode_t{04755} : mode_t{0755});
      EXPECT_EQ(ReadFile(app_ + "/b.txt"), "b");
      EXPECT_FALSE(StatOf(app_ + "/list.ini").symlink);
      ExpectOutsideUntouched();
      if (c.cutOff) {
        EXPECT_THAT(out, HasSubstr("dialog: " + test_support::Question("a")));
      } else {
        EXPECT_TRUE(exitedZero) << out;
        EXPECT_THAT(out, HasSubstr(std::string("dialog: ") + test_support::kSuccess));
      }
      fs::remove_all(app_);
      fs::remove_all(outside_);
      ::chown(root_.path().c_str(), 0, 0);
    }
  }
}

}  // namespace
