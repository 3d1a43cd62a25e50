// The built program started as a host application starts it: each mode's exit code and
// output against the loopback server, with no display at all where no window is wanted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/MinisignSigner.h"
#include "support/OrdinaryUser.h"
#include "support/ProcessAtPid.h"
#include "support/RunProgram.h"
#include "support/Sha256Hex.h"
#include "support/ShownTexts.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/UpdateList.h"
#include "support/ZstdPatch.h"

namespace {

namespace fs = std::filesystem;
using test_support::kNoList;
using test_support::kNoNewVersion;
using test_support::kSuccess;
using test_support::ProgramResult;
using test_support::Question;
using test_support::ReadFile;
using test_support::Response;
using test_support::RunProgram;
using test_support::Server;
using test_support::TempDir;
using test_support::UpdateList;
using test_support::WriteFile;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

// No display, no platform choice: a run without a window must need neither.
const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

// Seconds and nanoseconds of a file's last status change.
std::pair<long, long> ChangeTime(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

// `url` with `user` ("name:password") in it.
std::string WithUser(const std::string& url, const std::string& user) {
  return "http://" + user + "@" + url.substr(std::string("http://").size());
}

class CommandLineRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Server().reset();
    fs::copy_file(UPDATER_PATH, app / "updater");
    WriteFile(app / "a.txt", "old a");
    WriteFile(app / "b.txt", "old b");
  }

  void Serve(const std::string& listVersion, bool aBreaksOff = false) {
    Server().on("*", "/list.ini",
                Response{.body = UpdateList(listVersion)
                                     .File(Server().url("/a.txt"))
                                     .File(Server().url("/b.txt"))
                                     .Text()});
    Server().on("*", "/a.txt",
                Response{.body = std::string(5000, 'a'), .cutAfter = aBreaksOff ? 100u : 5000u});
    Server().file("/b.txt", "new b");
  }

  void Config(const std::string& extra = {}) {
    WriteFile(app / "Config.ini", "[UPDATE]\nLISTADDRESS=" + Server().url("/list.ini") + "\n" +
                                      extra + "[INFO]\nVERSION=1.0\n");
  }

  ProgramResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), app / "updater");
    return RunProgram(args, app.path(), kNoDisplay);
  }
  // As Run; as an ordinary user, whose the application's directory must be.
  ProgramResult RunAs(bool asUser, std::vector<std::string> args) {
    args.insert(args.begin(), app / "updater");
    if (asUser) args = test_support::AsOrdinaryUser(args);
    std::vector<std::string> env = kNoDisplay;
    env.push_back("HOME=" + app.path());
    return RunProgram(args, app.path(), env);
  }

  std::size_t Requests(const std::string& method) const {
    std::size_t n = 0;
    for (const auto& r : Server().requests()) n += r.method == method;
    return n;
  }

  TempDir app;
};

TEST_F(CommandLineRunTest, CheckSaysWhetherANewerVersionIsListed) {
  const struct {
    const char* listVersion;
    int exitCode;
    const char* out;
  } cases[] = {{"1.0", 0, "up to date\n"}, {"2.0", 2, "update available: 2.0\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listVersion);
    Server().reset();
    Serve(c.listVersion);
    Config();
    const ProgramResult r = Run({"--check"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, c.out);
    // A check never asks for a file.
    EXPECT_EQ(Requests("GET"), 1u);
    EXPECT_EQ(Requests("HEAD"), 1u);
    EXPECT_EQ(ReadFile(app / "a.txt"), "old a");
  }
}

// Beside its version line, a check tells on standard error what the update will download: the
// listed size of each changed file, a patch's where one applies to the installed copy, nothing
// for a file already in place; standard output stays exactly as hosts parse it.
TEST_F(CommandLineRunTest, CheckTellsTheBytesTheUpdateWillDownload) {
  ASSERT_TRUE(test_support::CanMakePatches());
  const std::string newA(5000, 'a');
  const std::string oldB = test_support::RandomBytes(20000, 1);
  std::string newB = oldB;
  newB[100] ^= 1;
  const std::string patchB = test_support::MakePatch(oldB, newB);
  WriteFile(app / "b.txt", oldB);
  WriteFile(app / "c.txt", "same c");
  UpdateList list("2.0");
  list.File(Server().url("/a.txt"))
      .Key("SIZE", std::to_string(newA.size()))
      .Key("SHA256", test_support::Sha256Hex(newA))
      .File(Server().url("/b.txt"))
      .Key("SIZE", std::to_string(newB.size()))
      .Key("SHA256", test_support::Sha256Hex(newB))
      .File(Server().url("/c.txt"))
      .Key("SIZE", "6")
      .Key("SHA256", test_support::Sha256Hex("same c"));
  list.Line("PATCH2_1=" + Server().url("/b.patch"))
      .Line("PATCHFROM2_1=" + test_support::Sha256Hex(oldB))
      .Line("PATCHSIZE2_1=" + std::to_string(patchB.size()))
      .Line("PATCHSHA2562_1=" + test_support::Sha256Hex(patchB));
  Server().on("*", "/list.ini", Response{.body = list.Text()});
  Config();
  const ProgramResult r = Run({"--check"});
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_EQ(r.out, "update available: 2.0\n");
  EXPECT_THAT(r.err,
              HasSubstr("download: " + std::to_string(newA.size() + patchB.size()) + " bytes\n"));
  EXPECT_EQ(Requests("GET"), 1u);
  EXPECT_EQ(Requests("HEAD"), 1u);
}

TEST_F(CommandLineRunTest, CheckReportsAMissingListWithItsReason) {
  Config();
  const ProgramResult r = Run({"--check"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr(kNoList));
  EXPECT_THAT(r.err, HasSubstr(Server().url("/list.ini")));
  EXPECT_THAT(r.err, HasSubstr("404"));
}

TEST_F(CommandLineRunTest, QuietUpdatesWithoutADisplay) {
  Serve("1.0");
  Config();
  ProgramResult r = Run({"--quiet"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr(kNoNewVersion));

  Server().reset();
  Serve("2.0");
  r = Run({"--quiet"});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_THAT(r.err, HasSubstr(kSuccess));
  EXPECT_EQ(ReadFile(app / "a.txt"), std::string(5000, 'a'));
  EXPECT_EQ(ReadFile(app / "b.txt"), "new b");
}

// Without a window the program needs no display, no Qt platform plugin and no font: a missing
// or broken plugin, which stops any program that opens a window, changes nothing.
TEST_F(CommandLineRunTest, CheckAndQuietNeedNoPlatformPlugin) {
  const struct {
    const char* args;
    int exitCode;
  } cases[] = {{"--check", 2}, {"--quiet", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Server().reset();
    Serve("2.0");
    Config();
    const ProgramResult r =
        RunProgram({app / "updater", c.args}, app.path(),
                   {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=no-such-platform",
                    "QT_QPA_PLATFORM_PLUGIN_PATH=" + (app / "no-plugins"),
                    "QT_PLUGIN_PATH=" + (app / "no-plugins"), "QT_DEBUG_PLUGINS=1"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // Qt names every plugin it looks at here; a platform plugin would be among them.
    EXPECT_THAT(r.err, Not(HasSubstr("platforms")));
  }
  EXPECT_EQ(ReadFile(app / "b.txt"), "new b");
}

TEST_F(CommandLineRunTest, AFailedFileStopsAQuietRunUnlessToldToGoOn) {
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* answer;
    const char* b;
  } cases[] = {{{"--quiet"}, 4, "否", "old b"}, {{"--quiet", "--yes"}, 5, "是", "new b"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Server().reset();
    WriteFile(app / "b.txt", "old b");
    Serve("2.0", true);
    Config();
    const ProgramResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_THAT(r.err, HasSubstr(Question("a.txt") + " " + c.answer));
    EXPECT_EQ(ReadFile(app / "a.txt"), "old a");
    EXPECT_EQ(ReadFile(app / "b.txt"), c.b);
  }
}

TEST_F(CommandLineRunTest, BadUsageSendsNothingAndExits64) {
  Serve("2.0");
  Config();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--nonsense"}, {"--check", "--quiet"}, {"--yes"}}) {
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_THAT(r.err, HasSubstr("Usage:"));
  }
  EXPECT_TRUE(Server().requests().empty());
  const ProgramResult help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_THAT(help.out, HasSubstr("64  bad usage"));
  const ProgramResult version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_THAT(version.out, ContainsRegex("^updater [0-9]+\\.[0-9]+\\.[0-9]+\n$"));
}

// A settings file that is a FIFO (or a device) is no file of settings: the run reads it as
// missing and goes on, instead of waiting for a writer that never comes.
TEST_F(CommandLineRunTest, ASettingsFileThatIsAFifoIsReadAsMissing) {
  const struct {
    const char* fifo;
    int exitCode;
    const char* out;
    std::size_t heads;
  } cases[] = {
      {"Updater.ini", 0, "up to date\n", 1},  // Config.ini alone still counts
      {"Config.ini", 1, "", 0},               // no list address: no request at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fifo);
    Server().reset();
    Serve("1.0");
    Config();
    fs::remove(app / c.fifo);
    ASSERT_EQ(::mkfifo((app / c.fifo).c_str(), 0644), 0);
    const ProgramResult r = Run({"--check"});  // one left waiting is killed: exit code -1
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(Requests("HEAD"), c.heads);
    fs::remove(app / c.fifo);
  }
}

// The host starts the updater and then quits; nothing is swapped in while it still runs.
TEST_F(CommandLineRunTest, WaitHoldsTheSwapsUntilTheHostHasEnded) {
  Serve("2.0");
  Config("LOGFILE=update.log\n");
  const std::string ended = app / "host-ended";
  test_support::ChildProcess host(
      {{"/bin/sh", "-c", "sleep 1; touch '" + ended + "'"}, {}, "/", app / "host.out"});
  const ProgramResult r = Run({"--quiet", "--wait", std::to_string(host.Pid())});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  ASSERT_TRUE(fs::exists(ended));
  // A rename changes a file's status time: the swap came after the host had ended.
  EXPECT_GE(ChangeTime(app / "b.txt"), ChangeTime(ended));
  EXPECT_THAT(ReadFile(app / "update.log"),
              HasSubstr("waiting for process " + std::to_string(host.Pid())));
}

// The host ends and the system gives its id to a long-lived process at once (here before the
// updater looks again, which is stopped meanwhile): that process is not the host, and the
// swaps do not wait for it.
TEST_F(CommandLineRunTest, WaitIsNotHeldByAProcessGivenTheHostsIdAfterItEnded) {
  Serve("2.0");
  Config("LOGFILE=update.log\n");
  auto host = std::make_unique<test_support::ChildProcess>(
      test_support::ChildOptions{{"/bin/sleep", "60"}, {}, "/", app / "host.out"});
  const pid_t pid = host->Pid();
  test_support::ChildProcess updater({{app / "updater", "--quiet", "--wait", std::to_string(pid)},
                                      kNoDisplay,
                                      app.path(),
                                      app / "updater.out"});
  // It has begun its run, so it has looked at the host.
  ASSERT_TRUE(updater.WaitUntil([&] { return !ReadFile(app / "update.log").empty(); },
                                std::chrono::seconds(30)))
      << ReadFile(app / "updater.out");
  ASSERT_EQ(::kill(updater.Pid(), SIGSTOP), 0);
  host->Kill();
  ASSERT_TRUE(host->WaitFor(std::chrono::seconds(10)));  // reaped: the id is free
  host.reset();
  const test_support::ProcessAtPid later(pid);
  ::kill(updater.Pid(), SIGCONT);
  if (!later.Started()) GTEST_SKIP() << "cannot give a process a chosen id: " << later.Why();
  const bool ended = updater.WaitFor(std::chrono::seconds(20));
  EXPECT_TRUE(ended) << "the updater waits for process " << pid
                     << ", which is not the host: " << ReadFile(app / "update.log");
  EXPECT_TRUE(later.Running());
  if (!ended) return;  // its holder kills it
  EXPECT_TRUE(updater.ExitedWith(3)) << updater.Describe() << ": " << ReadFile(app / "updater.out");
  EXPECT_EQ(ReadFile(app / "b.txt"), "new b");
}

// A file found up to date while the host still ran is checked again once it has ended: a host
// that rewrites it as it exits (here with the same size) gets it updated in the same run.
TEST_F(CommandLineRunTest, AFileTheHostRewritesWhileWaitedForIsUpdatedAfterAll) {
  const std::string served = "new c";
  const struct {
    const char* what;
    bool rewrites;
  } cases[] = {{"the host rewrites c.txt", true}, {"the host leaves c.txt alone", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Server().reset();
    WriteFile(app / "c.txt", served);
    fs::remove(app / "update.log");
    Server().on("*", "/list.ini",
                Response{.body = UpdateList("2.0")
                                     .File(Server().url("/b.txt"))
                                     .File(Server().url("/c.txt"))
                                     .Key("SIZE", std::to_string(served.size()))
                                     .Key("SHA256", test_support::Sha256Hex(served))
                                     .Text()});
    Server().file("/b.txt", "new b");
    Server().file("/c.txt", served);
    Config("LOGFILE=update.log\n");
    // The host ends once the updater has found c.txt up to date, rewriting it first or not.
    const std::string rewrite = c.rewrites ? "printf 'old c' > c.txt; " : "";
    test_support::ChildProcess host({{"/bin/sh", "-c",
                                      "for i in $(seq 1200); do grep -q 'up to date c.txt' "
                                      "update.log 2>/dev/null && break; sleep 0.05; done; " +
                                          rewrite},
                                     {},
                                     app.path(),
                                     app / "host.out"});
    const ProgramResult r = Run({"--quiet", "--wait", std::to_string(host.Pid())});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_FALSE(host.Running());
    EXPECT_EQ(ReadFile(app / "c.txt"), served);
    EXPECT_EQ(Server().count("GET", "/c.txt"), c.rewrites ? 1 : 0);
    EXPECT_EQ(ReadFile(app / "update.log").find("changed while waiting c.txt") != std::string::npos,
              c.rewrites);
  }
}

// A quiet run that leaves entries out ends with 5; those it refused by name were never asked
// about, so standard error names each of them.
TEST_F(CommandLineRunTest, AQuietRunSaysWhichNamesItRefused) {
  Server().file("/b.txt", "new b");
  Server().on("*", "/list.ini",
              Response{.body = UpdateList("2.0")
                                   .File(Server().url("/..\\victim.txt"))
                                   .File(Server().url("/b.txt"))
                                   .File(Server().url("/c:x.dll"))
                                   .Text()});
  Config();
  const ProgramResult r = Run({"--quiet"});
  EXPECT_EQ(r.exitCode, 5) << r.err;
  EXPECT_THAT(r.err, HasSubstr(kSuccess));
  EXPECT_THAT(r.err, HasSubstr("not installed, its name is refused: ..\\victim.txt\n"));
  EXPECT_THAT(r.err, HasSubstr("not installed, its name is refused: c:x.dll\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("refused: b.txt")));
  EXPECT_EQ(ReadFile(app / "b.txt"), "new b");
}

TEST_F(CommandLineRunTest, RelaunchStartsTheHostAfterASuccessfulUpdate) {
  Serve("2.0");
  Config();
  const std::string mark = app / "relaunched";
  const ProgramResult r =
      Run({"--quiet", "--relaunch", "--", "/bin/sh", "-c", "echo again > '" + mark + "'"});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  for (int i = 0; i < 500 && ReadFile(mark).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadFile(mark), "again\n");
}

// A host that quit so that the run could go on is started again however the run ends when it
// was waited for, and learns the exit code from UPDATER_EXIT (the updater's own value of that
// variable does not reach it); without --wait only an update relaunches it.
TEST_F(CommandLineRunTest, RelaunchWithWaitFollowsEveryEndAndTellsTheExitCode) {
  const std::string mark = app / "relaunched";
  const struct {
    const char* what;
    const char* listVersion;  // nullptr: no list on the server
    bool aBreaksOff;
    bool wait;
    int exitCode;
    const char* told;  // what the relaunched command found in UPDATER_EXIT; nullptr: not started
  } cases[] = {
      {"updated, waited for", "2.0", false, true, 3, "3"},
      {"no list, waited for", nullptr, false, true, 1, "1"},
      {"up to date, waited for", "1.0", false, true, 0, "0"},
      {"stopped at a failed file, waited for", "2.0", true, true, 4, "4"},
      {"updated, not waited for", "2.0", false, false, 3, "3"},
      {"no list, not waited for", nullptr, false, false, 1, nullptr},
      {"stopped at a failed file, not waited for", "2.0", true, false, 4, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Server().reset();
    WriteFile(app / "a.txt", "old a");
    WriteFile(app / "b.txt", "old b");
    fs::remove(mark);
    if (c.listVersion) Serve(c.listVersion, c.aBreaksOff);
    Config();
    test_support::ChildProcess host({{"/bin/sh", "-c", "sleep 0.2"}, {}, "/", app / "host.out"});
    std::vector<std::string> args{app / "updater", "--quiet"};
    if (c.wait) args.insert(args.end(), {"--wait", std::to_string(host.Pid())});
    args.insert(args.end(), {"--relaunch", "--", "/bin/sh", "-c",
                             "printf %s \"$UPDATER_EXIT\" > '" + mark + "'"});
    std::vector<std::string> env = kNoDisplay;
    env.push_back("UPDATER_EXIT=99");
    const ProgramResult r = RunProgram(args, app.path(), env);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // The command has started when the updater ends; a command not started writes nothing.
    for (int i = 0; i < (c.told ? 500 : 30) && ReadFile(mark).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (c.told)
      EXPECT_EQ(ReadFile(mark), c.told);
    else
      EXPECT_FALSE(fs::exists(mark)) << ReadFile(mark);
  }
}

// The host is started again from the application's directory, whatever the caller's: a
// relative command is the application's (never one the caller's directory holds), a bare name
// is found on PATH as a shell finds it, and either runs in the application's directory.
TEST_F(CommandLineRunTest, RelaunchRunsFromTheApplicationsDirectory) {
  TempDir caller;
  const std::string mark = caller / "mark";
  fs::create_directory(app / "bin");
  fs::create_directory(caller / "bin");
  for (const std::string& dir : {app.path(), caller.path()}) {
    const std::string whose = dir == app.path() ? "app" : "caller";
    for (const char* name : {"myapp", "bin/tool"}) {
      WriteFile(dir + name, "#!/bin/sh\necho \"" + whose + " $(pwd)\" > \"$MARK\"\n");
      ASSERT_EQ(::chmod((dir + name).c_str(), 0755), 0);
    }
  }
  const std::string appDir = fs::path(app.path()).parent_path();  // as pwd says it
  const struct {
    std::vector<std::string> command;
    std::string ran;
  } cases[] = {
      {{"./myapp"}, "app " + appDir},
      {{"bin/tool"}, "app " + appDir},
      {{"sh", "-c", "echo \"sh $(pwd)\" > \"$MARK\""}, "sh " + appDir},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command.front());
    Server().reset();
    WriteFile(app / "b.txt", "old b");
    fs::remove(mark);
    Serve("2.0");
    Config();
    std::vector<std::string> args{app / "updater", "--quiet", "--relaunch", "--"};
    args.insert(args.end(), c.command.begin(), c.command.end());
    std::vector<std::string> env = kNoDisplay;
    env.push_back("MARK=" + mark);
    const ProgramResult r = RunProgram(args, caller.path(), env);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    for (int i = 0; i < 500 && ReadFile(mark).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadFile(mark), c.ran + "\n");
  }
}

// Mistakes in the list or in its address, as a host's run meets them: each ends with the code
// and the reason it should, and leaves the program and its Config.ini alone.
TEST_F(CommandLineRunTest, MistakesInTheListOrItsAddressEndTheRunAsTheyShould) {
  const std::string longName(252, 'n');
  const struct {
    const char* what;
    std::string program;  // the name the program runs under
    std::string target;   // the list's address on the server
    std::string entries;  // [UPDATEFILE] lines after FILE1 (b.txt)
    std::vector<std::string> args;
    int exitCode;
    std::string errHas;
    const char* b;  // b.txt afterwards
  } cases[] = {
      {"a list whose address's query names Config.ini",
       "updater",
       "/list.ini?next=/x/Config.ini",
       "",
       {"--check"},
       1,
       "the list would be saved as " + (app / "Config.ini"),
       "old b"},
      {"a list named like the running program",
       "my-updater",
       "/my-updater",
       "",
       {"--quiet"},
       1,
       "over the updater's own my-updater",
       "old b"},
      {"an entry too long for its work files",
       "updater",
       "/list.ini",
       "FILE2=" + Server().url("/" + longName) + "\n",
       {"--quiet", "--yes"},
       5,
       "",
       "new b"},
      {"a malformed size beside a hash that does not match",
       "updater",
       "/list.ini",
       "SIZE1=5 bytes\nSHA2561=" + std::string(64, '0') + "\n",
       {"--quiet"},
       5,
       "",
       "old b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Server().reset();
    for (const auto& e : fs::directory_iterator(app.path())) fs::remove_all(e.path());
    fs::copy_file(UPDATER_PATH, app / c.program);
    WriteFile(app / "b.txt", "old b");
    const std::string list = UpdateList("2.0").File(Server().url("/b.txt")).Text() + c.entries;
    Server().on("*", c.target, Response{.body = list});
    Server().file("/b.txt", "new b");
    Server().file("/" + longName, "long");
    const std::string config = "[UPDATE]\nLISTADDRESS=" + Server().url(c.target) +
                               "\nLOGFILE=update.log\n[INFO]\nVERSION=1.0\n";
    WriteFile(app / "Config.ini", config);
    std::vector<std::string> argv{app / c.program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProgramResult r = RunProgram(argv, app.path(), kNoDisplay);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.errHas));
    EXPECT_EQ(ReadFile(app / c.program), ReadFile(UPDATER_PATH)) << "the program was replaced";
    EXPECT_EQ(ReadFile(app / "Config.ini"), config);
    EXPECT_EQ(ReadFile(app / "b.txt"), c.b);
    EXPECT_EQ(Server().count("*", "/" + longName), 0);
  }
}

TEST_F(CommandLineRunTest, TheLogTellsWhatHappenedToEachFile) {
  Serve("2.0", true);
  Config("LOGFILE=update.log\n");
  const ProgramResult r = Run({"--quiet", "--yes"});
  EXPECT_EQ(r.exitCode, 5) << r.err;
  const std::string log = ReadFile(app / "update.log");
  const std::string stamp = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]{12} ";
  for (const std::string& line : {
           "run started, list " + Server().url("/list.ini"),
           "HEAD " + Server().url("/list.ini") + ": HTTP/1.1 200 OK",
           "HEAD " + Server().url("/a.txt") + ": HTTP/1.1 200 OK, size 5000",
           "GET " + Server().url("/a.txt") + ".*100 bytes, announced 5000, not whole",
           std::string("not replaced a.txt: not whole"),
           "question: " + Question("a.txt"),
           std::string("replaced b.txt"),
           std::string("run ended: partly updated"),
       })
    EXPECT_THAT(log, ContainsRegex(stamp + line)) << log;
}

// Credentials in the list's address and in its entries' are sent, but no line of the log
// shows them: not the run's first line, nor its requests, sizes, errors and questions.
TEST_F(CommandLineRunTest, TheLogShowsNoCredentialsOfTheListOrItsFiles) {
  const auto withUser = WithUser;
  Server().on("*", "/list.ini",
              Response{.body = UpdateList("2.0")
                                   .File(withUser(Server().url("/a.txt"), "fileuser:s3cr3t"))
                                   .File(withUser(Server().url("/missing.txt"), "fileuser:s3cr3t"))
                                   .Text()});
  Server().file("/a.txt", "new a");
  WriteFile(app / "Config.ini",
            "[UPDATE]\nLISTADDRESS=" + withUser(Server().url("/list.ini"), "listuser:s3cr3t") +
                "\nLOGFILE=update.log\n[INFO]\nVERSION=1.0\n");
  const ProgramResult r = Run({"--quiet", "--yes"});
  EXPECT_EQ(r.exitCode, 5) << r.err;
  EXPECT_EQ(ReadFile(app / "a.txt"), "new a");
  // The credentials went out with the requests.
  EXPECT_THAT(Server().requests().front().header("Authorization"), HasSubstr("Basic "));
  const std::string log = ReadFile(app / "update.log");
  const auto hidden = [&](const std::string& path) { return withUser(Server().url(path), "***"); };
  for (const std::string& line : {
           "run started, list " + hidden("/list.ini"),
           "HEAD " + hidden("/list.ini") + ": HTTP/1.1 200 OK",
           "GET " + hidden("/list.ini") + ": HTTP/1.1 200 OK",
           "HEAD " + hidden("/a.txt") + ": HTTP/1.1 200 OK, size 5",
           "HEAD " + hidden("/missing.txt") + ": HTTP/1.1 404 Not Found",
           "GET " + hidden("/a.txt") + ": HTTP/1.1 200 OK",
       })
    EXPECT_THAT(log, HasSubstr(line));
  for (const char* secret : {"s3cr3t", "listuser", "fileuser"}) {
    EXPECT_THAT(log, Not(HasSubstr(secret))) << log;
    EXPECT_THAT(r.err, Not(HasSubstr(secret))) << r.err;
  }
}

// The log names the installation's servers and files: a new one is its user's alone, and one
// of another user's at its name (writable by all, planted there) is never written, as root or
// as an ordinary user; the run goes on and says so once.
TEST_F(CommandLineRunTest, TheLogIsItsUsersAloneAsRootOrAsAUser) {
  for (const bool asUser : {false, true}) {
    for (const bool planted : {false, true}) {
      SCOPED_TRACE(std::string(planted ? "another user's log" : "no log yet") +
                   (asUser ? ", as an ordinary user" : ", as root"));
      Server().reset();
      WriteFile(app / "a.txt", "old a");
      WriteFile(app / "b.txt", "old b");
      fs::remove(app / "update.log");
      Serve("2.0");
      Config("LOGFILE=update.log\n");
      if (asUser) test_support::GiveToOrdinaryUser(app.path());
      const uid_t other = asUser ? 0 : test_support::kNobody;
      if (planted) {
        WriteFile(app / "update.log", "planted\n");
        ASSERT_EQ(::chmod((app / "update.log").c_str(), 0666), 0);
        ASSERT_EQ(::chown((app / "update.log").c_str(), other, other), 0);
      }
      const mode_t umask = ::umask(022);  // the child's: a log made with 0644 would show
      const ProgramResult r = RunAs(asUser, {"--quiet"});
      ::umask(umask);
      EXPECT_EQ(r.exitCode, 3) << r.err;
      EXPECT_EQ(ReadFile(app / "b.txt"), "new b");
      struct stat st {};
      ASSERT_EQ(::stat((app / "update.log").c_str(), &st), 0);
      if (planted) {
        EXPECT_EQ(ReadFile(app / "update.log"), "planted\n");
        EXPECT_EQ(st.st_uid, other);
        EXPECT_THAT(r.err, HasSubstr("log file \"" + (app / "update.log") +
                                     "\" not written: belongs to another user"));
      } else {
        EXPECT_THAT(ReadFile(app / "update.log"), HasSubstr("run ended: updated"));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, asUser ? test_support::kNobody : 0);
      }
    }
  }
}

}  // namespace

// A quiet run's standard error names each file that came down once, in the order they came,
// and a file the server refused with its status and its address, credentials hidden.
TEST_F(CommandLineRunTest, AQuietRunNamesEachFileThatCameDownOnce) {
  const std::string readme = WithUser(Server().url("/readme.txt"), "fileuser:s3cr3t");
  Server().on("*", "/list.ini",
              Response{.body = UpdateList("2.0")
                                   .File(Server().url("/a.txt"))
                                   .File(Server().url("/b.txt"))
                                   .File(readme)
                                   .Text()});
  Server().file("/a.txt", std::string(5000, 'a'));
  Server().file("/b.txt", "new b");
  Config();
  const ProgramResult r = Run({"--quiet", "--yes"});
  EXPECT_EQ(r.exitCode, 5) << r.err;
  EXPECT_EQ(r.err, "a.txt 5000 bytes\nb.txt 5 bytes\nreadme.txt: HTTP 404 " +
                       WithUser(Server().url("/readme.txt"), "***") + "\n" +
                       Question("readme.txt") + " 是\n" + kSuccess + "\n");
}

// Started without XDG_RUNTIME_DIR (by su, cron or a service), no mode prints Qt's warning about
// it: not the runs without a window, nor the window, which asks for one as it starts.
TEST_F(CommandLineRunTest, NoModeWarnsOfAMissingRuntimeDirectory) {
  Serve("2.0");
  Config();
  for (const char* mode : {"--check", "--quiet", "--rollback"}) {
    SCOPED_TRACE(mode);
    const ProgramResult r =
        RunProgram({app / "updater", mode}, app.path(), {"XDG_RUNTIME_DIR", "DISPLAY"});
    EXPECT_GE(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, Not(HasSubstr("XDG_RUNTIME_DIR"))) << r.err;
  }
  // The window runs until its message is answered: it is ended once its run has asked for the
  // list, long after Qt started.
  Server().reset();
  Serve("1.0");
  const std::string err = app / "window.err";
  fs::create_directory(app / "tmp");
  test_support::ChildProcess window(
      {.argv = {app / "updater", "--start"},
       .env = {"XDG_RUNTIME_DIR", "QT_QPA_PLATFORM=offscreen", "TMPDIR=" + (app / "tmp")},
       .cwd = app.path(),
       .outPath = app / "window.out",
       .errPath = err});
  EXPECT_TRUE(window.WaitUntil([] { return Server().count("GET", "/list.ini") > 0; },
                               std::chrono::seconds(20)))
      << window.Describe();
  window.Kill();
  EXPECT_THAT(ReadFile(err), Not(HasSubstr("XDG_RUNTIME_DIR")));
  // Where /run/user has none of the user's, it made one that only its user may enter.
  const std::string own = "/run/user/" + std::to_string(::geteuid());
  struct stat st {};
  if (::lstat(own.c_str(), &st) != 0) {
    const std::string made = app / "tmp/updater-runtime-" + std::to_string(::geteuid());
    ASSERT_EQ(::lstat(made.c_str(), &st), 0) << made;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

// A self-update leaves the program's previous copy while it runs; a check that finds that
// release installed whole removes it, as a run does, and touches nothing else. One whose
// release did not land (another version recorded) keeps it for a rollback.
TEST_F(CommandLineRunTest, CheckRemovesTheProgramsOwnCopyOfAFinishedSelfUpdate) {
  const struct {
    const char* what;
    const char* recorded;  // the version in Config.ini
    int exitCode;
    bool removed;
  } cases[] = {{"the release landed whole", "2.0", 0, true},
               {"the release did not land", "1.0", 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Server().reset();
    Server().on("*", "/list.ini",
                Response{.body = UpdateList("2.0")
                                     .File(Server().url("/updater"))
                                     .File(Server().url("/a.txt"))
                                     .File(Server().url("/Config.ini"))
                                     .Text()});
    WriteFile(app / "Config.ini", "[UPDATE]\nLISTADDRESS=" + Server().url("/list.ini") +
                                      "\n[INFO]\nVERSION=" + c.recorded + "\n");
    WriteFile(app / "updater.del", "the previous program");
    WriteFile(app / "a.txt.del", "old a");
    WriteFile(app / "a.txt.bak", "new a");
    const ProgramResult r = Run({"--check"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(test_support::PathExists(app / "updater.del"), !c.removed);
    EXPECT_EQ(ReadFile(app / "a.txt.del"), "old a");
    EXPECT_EQ(ReadFile(app / "a.txt.bak"), "new a");
    EXPECT_EQ(Requests("GET"), 1u);
  }
}

// A file that cannot be swapped in says why, with the system's words: in the log, in its run
// log's question and on standard error before the question.
TEST_F(CommandLineRunTest, AFailedSwapSaysWhyInTheLogAndOnStandardError) {
  const struct {
    const char* what;
    std::function<bool()> block;  // false when this system cannot block b.txt so
    std::function<void()> unblock;
    std::string why;
  } cases[] = {
      {"a directory at its name",
       [&] {
         fs::remove(app / "b.txt");
         return fs::create_directory(app / "b.txt");
       },
       [&] { fs::remove(app / "b.txt"); },
       "rename " + (app / "b.txt.bak") + " to " + (app / "b.txt") + ": File exists"},
      {"an immutable file",
       [&] {
         WriteFile(app / "b.txt", "old b");
         return test_support::RunProgram({"/usr/bin/chattr", "+i", app / "b.txt"}, app.path())
                    .exitCode == 0;
       },
       [&] {
         test_support::RunProgram({"/usr/bin/chattr", "-i", app / "b.txt"}, app.path());
       },
       "exchange " + (app / "b.txt.bak") + " to " + (app / "b.txt") + ": Operation not permitted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Server().reset();
    WriteFile(app / "a.txt", "old a");
    Serve("2.0");
    Config("LOGFILE=update.log\n");
    fs::remove(app / "update.log");
    if (!c.block()) {
      ADD_FAILURE() << "cannot make " << c.what;
      continue;
    }
    const ProgramResult r = Run({"--quiet"});
    c.unblock();
    EXPECT_EQ(r.exitCode, 4) << r.err;
    const std::string reason = "not replaced b.txt: " + c.why;
    EXPECT_THAT(r.err, HasSubstr(reason + "\n" + Question("b.txt") + " 否\n"));
    const std::string log = ReadFile(app / "update.log");
    EXPECT_THAT(log, HasSubstr(reason + "\n"));
    EXPECT_THAT(log, HasSubstr("question: " + Question("b.txt") + " (" + reason + ")\n"));
  }
}

// A refused signature says why on standard error and in the log, in a check as in a run.
TEST_F(CommandLineRunTest, ARefusedSignatureSaysWhyOnStandardErrorAndInTheLog) {
  const test_support::MinisignSigner vendor;
  const test_support::MinisignSigner stranger;
  const std::string list = UpdateList("2.0").File(Server().url("/b.txt")).Text();
  const struct {
    const char* what;
    std::string signature;  // empty: none is served
    std::string why;
  } cases[] = {
      {"no signature", "", "no signature: "},
      {"another key's", stranger.Sign(list, true).Text(), "signed with another key: key id "},
      {"of another list", vendor.Sign(list + "; changed\n", true).Text(),
       "the list does not match its signature: it was changed after it was signed"},
  };
  for (const auto& c : cases) {
    for (const char* mode : {"--check", "--quiet"}) {
      SCOPED_TRACE(std::string(c.what) + " " + mode);
      Server().reset();
      Server().file("/list.ini", list);
      Server().file("/b.txt", "new b");
      if (!c.signature.empty()) Server().file("/list.ini.minisig", c.signature);
      Config("PUBLICKEY=" + vendor.PublicKeyLine() + "\nLOGFILE=update.log\n");
      fs::remove(app / "update.log");
      const ProgramResult r = Run({mode});
      EXPECT_EQ(r.exitCode, 1) << r.err;
      EXPECT_THAT(r.err, HasSubstr(std::string(test_support::kBadSignature) + ": " + c.why));
      EXPECT_THAT(ReadFile(app / "update.log"), HasSubstr(c.why));
      EXPECT_EQ(ReadFile(app / "b.txt"), "old b");
    }
  }
}
