// Kills a real update with SIGKILL at many points (transfers, swaps, clean-up, exit) and checks
// that the installation is never damaged and that the next run still finishes the update.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AppCheck.h"
#include "Scene.h"
#include "Update.h"
#include "core/StateFileName.h"
#include "support/ChildProcess.h"
#include "support/ShownTexts.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

namespace crash {
namespace {

using std::chrono::milliseconds;
using test_support::ChildOptions;
using test_support::ChildProcess;
using test_support::ReadFile;
using test_support::Response;
using test_support::TestServer;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Only a bound against hangs; no result depends on how long anything takes.
constexpr milliseconds kRunLimit{60'000};
// Trickled bodies come in about this many pieces, slow enough to be caught part-way.
constexpr std::size_t kTricklePieces = 40;
constexpr int kTrickleIntervalMs = 10;

// One place to kill a run. The parent kills it once `ready` holds; without `ready` the run
// kills itself as `env` tells it. `opsDone`, when set, is how many file operations of the
// uninterrupted run the killed one must have made, exactly those and in that order.
struct KillPlan {
  std::string label;
  std::vector<std::string> env;
  std::function<void(TestServer&)> script;
  std::function<bool(const Scene&, const TestServer&)> ready;
  std::optional<std::size_t> opsDone;
  bool rollBack = false;  // "updater --rollback" after the kill, before the next run
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::size_t TricklePiece(std::size_t size) {
  return std::max<std::size_t>(1, size / kTricklePieces);
}

// Bytes on disk at which to kill: the share `fraction` of the body, at least one byte and
// short of the last piece, so the kill lands inside the body.
std::uintmax_t KillOffset(std::size_t size, double fraction) {
  const auto share = static_cast<std::size_t>(std::ceil(fraction * double(size)));
  return std::max<std::size_t>(1, std::min(share, size - TricklePiece(size)));
}

bool SizeAtLeast(const std::string& path, std::uintmax_t bytes) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  return !ec && size >= bytes;
}

bool Arrived(const TestServer& server, const std::string& method, const std::string& target) {
  for (const auto& r : server.requests())
    if (r.method == method && r.target == target) return true;
  return false;
}

// The server holds the request without answering; the kill comes once it has arrived.
KillPlan Unanswered(const std::string& method, const std::string& name) {
  const std::string target = "/" + name;
  return {method + " " + name + ", unanswered",
          {},
          [=](TestServer& s) { s.on(method, target, Response{.stallBeforeHeaders = true}); },
          [=](const Scene&, const TestServer& server) { return Arrived(server, method, target); }};
}

// The body trickles in; the kill comes once `fraction` of it has gone out (the run gathers
// small writes, so the file on disk may lag behind) or `onDisk` holds that much.
KillPlan PartWay(const std::string& name, const std::string& body, const std::string& onDisk,
                 double fraction, const std::string& when) {
  const std::uintmax_t offset = KillOffset(body.size(), fraction);
  return {"GET " + name + ", " + when + " of the body (" + std::to_string(offset) + " of " +
              std::to_string(body.size()) + " bytes)",
          {},
          [=](TestServer& s) {
            s.on("GET", "/" + name,
                 Response{.body = body,
                          .trickleBytes = TricklePiece(body.size()),
                          .trickleIntervalMs = kTrickleIntervalMs});
          },
          [=](const Scene& scene, const TestServer& server) {
            return server.bodyBytesSent("/" + name) >= offset ||
                   SizeAtLeast(scene.App() + "/" + onDisk, offset);
          }};
}

// Part-way through the list. Should the parent's kill come late, the run waits for the first
// size query, so it still dies by the kill and no later than that.
KillPlan ListPartWay(const Update& u) {
  KillPlan plan = PartWay(kListName, u.list, kListName, 0.5, "middle");
  const std::string first = "/" + u.files.at(0).name;
  plan.script = [body = plan.script, first](TestServer& s) {
    body(s);
    s.on("HEAD", first, Response{.stallBeforeHeaders = true});
  };
  return plan;
}

// Part-way through a file. Should the parent's kill come late, the run kills itself before
// the download is flushed, so it never gets further than the end of this body.
// A patched file's transfer is its patch's.
KillPlan FilePartWay(const ListedFile& f, double fraction, const std::string& when) {
  KillPlan plan = f.patch.empty()
                      ? PartWay(f.name, f.served, f.name + ".bak", fraction, when)
                      : PartWay(f.name + ".patch", f.patch, f.name + ".patch", fraction, when);
  plan.env.push_back("CRASH_KILL_BEFORE_OP=fsync " + f.name + ".bak");
  return plan;
}

// The flush pass and the clean-up work on several files at once, so their operations come in
// any order, and a kill may land while others are under way. (The removal of a stale NAME.del
// before a swap looks the same as the clean-up's, and is counted with them; so does the removal
// of a patch, which the clean-up tries again.)
bool Unordered(const std::string& op) {
  return (op.find(" fsync ") != std::string::npos && op.ends_with(".bak = 0")) ||
         (op.find(" unlink ") != std::string::npos &&
          (op.find(".del = ") != std::string::npos || op.find(".patch = ") != std::string::npos));
}

// An operation without the number it had in its run.
std::string Bare(const std::string& op) {
  return op.substr(op.find(' ') + 1);
}

// The operations of a run killed after `n` of them are those of the uninterrupted run up to
// there: the same in the same order, except that operations that run side by side may come in
// another order, and more of them may have been made while the kill landed.
void ExpectOperationsUpTo(const std::vector<std::string>& killed,
                          const std::vector<std::string>& counted, std::size_t n) {
  // As many as the clean-up removes at once (DeleteOldFiles.cpp).
  constexpr std::size_t kSideBySide = 16;
  std::vector<std::string> ordered, expectedOrdered;
  std::vector<std::string> unordered, allUnordered;
  std::size_t unorderedBefore = 0;
  for (const std::string& op : killed) (Unordered(op) ? unordered : ordered).push_back(Bare(op));
  for (std::size_t i = 0; i < counted.size(); ++i) {
    if (Unordered(counted[i])) {
      allUnordered.push_back(Bare(counted[i]));
      unorderedBefore += i < n;
    } else if (i < n) {
      expectedOrdered.push_back(Bare(counted[i]));
    }
  }
  EXPECT_EQ(ordered, expectedOrdered);
  std::sort(unordered.begin(), unordered.end());
  std::sort(allUnordered.begin(), allUnordered.end());
  EXPECT_EQ(std::adjacent_find(unordered.begin(), unordered.end()), unordered.end())
      << "an operation was made twice";
  EXPECT_TRUE(
      std::includes(allUnordered.begin(), allUnordered.end(), unordered.begin(), unordered.end()))
      << "an operation the uninterrupted run did not make";
  // Others may finish while the kill lands; fewer only by those still under way.
  EXPECT_GE(unordered.size() + kSideBySide - 1, unorderedBefore);
}

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.start();
    update_ = MakeUpdate("http://127.0.0.1:" + std::to_string(server_.port()));
  }

  void Serve() {
    server_.reset();
    server_.on("*", "/" + kListName, Response{.body = update_.list});
    for (const ListedFile& f : update_.files) {
      server_.on("*", "/" + f.name, Response{.body = f.served});
      if (!f.patch.empty()) server_.on("*", "/" + f.name + ".patch", Response{.body = f.patch});
    }
  }

  ChildOptions Driver(const Scene& scene, std::vector<std::string> env, const std::string& name) {
    std::filesystem::remove(OpsLog(name));
    std::string preload = CRASH_PRELOAD_FIRST;
    if (!preload.empty()) preload += ':';
    preload += CRASH_SHIM_PATH;
    if (noRenameat2_) env.push_back("CRASH_NO_RENAMEAT2=1");
    env.insert(env.end(), {"CRASH_DIR=" + scene.App(), "CRASH_LOG=" + OpsLog(name),
                           "LD_PRELOAD=" + preload, "QT_QPA_PLATFORM=offscreen"});
    return {{CRASH_DRIVER_PATH, scene.App()}, env, scene.Outside(), Output(name)};
  }

  std::string Output(const std::string& name) const { return scratch_ / (name + ".out"); }
  std::string OpsLog(const std::string& name) const { return scratch_ / (name + ".ops"); }
  std::vector<std::string> Ops(const std::string& name) const {
    return Lines(ReadFile(OpsLog(name)));
  }

  // Runs the update to its end without a kill and checks it finished. Once the new version is
  // recorded there is nothing left to update: the run only clears what the killed one left.
  void RunToEnd(const Scene& scene, const std::string& name) {
    const bool recorded = VersionRecorded(scene.App(), update_);
    const std::string said = recorded ? test_support::kNoNewVersion : test_support::kSuccess;
    Serve();
    ChildProcess run(Driver(scene, {}, name));
    ASSERT_TRUE(run.WaitFor(kRunLimit)) << "the update did not end";
    const std::string out = ReadFile(Output(name));
    // The driver exits 0 only for a success that closed the window.
    EXPECT_TRUE(run.ExitedWith(recorded ? 1 : 0)) << run.Describe() << "\n" << out;
    EXPECT_THAT(out, HasSubstr(std::string("dialog: ") + said));
    EXPECT_THAT(FindUnfinished(scene.App(), update_), IsEmpty());
    EXPECT_THAT(scene.Intrusions(), IsEmpty());
  }

  // A run whose every download breaks off, answered No: whatever the killed run left at a
  // work name (a second link of an installed file, say) must not let it damage anything.
  void RunCutOff(const Scene& scene) {
    server_.reset();
    server_.on("*", "/" + kListName, Response{.body = update_.list});
    for (const ListedFile& f : update_.files) {
      server_.on("*", "/" + f.name, Response{.body = f.served, .cutAfter = f.served.size() / 2});
      if (!f.patch.empty())
        server_.on("*", "/" + f.name + ".patch",
                   Response{.body = f.patch, .cutAfter = f.patch.size() / 2});
    }
    ChildProcess run(Driver(scene, {"UPDATE_DRIVER_ANSWER=no"}, "cut-off"));
    ASSERT_TRUE(run.WaitFor(kRunLimit)) << "the cut-off run did not end";
    EXPECT_THAT(FindDamage(scene.App(), update_), IsEmpty())
        << "after a cut-off run: " << DescribeState(scene.App(), update_);
    EXPECT_THAT(scene.Intrusions(), IsEmpty());
  }

  // "updater --rollback" after a kill: it leaves one release whole, the old one or the new one,
  // and no working copy of either.
  void RollBack(const Scene& scene) {
    ChildProcess run(
        {{CRASH_DRIVER_PATH, scene.App(), "--rollback"}, {}, scene.Outside(), Output("rollback")});
    ASSERT_TRUE(run.WaitFor(kRunLimit)) << "the rollback did not end";
    const std::string said = ReadFile(Output("rollback"));
    EXPECT_TRUE(run.ExitedWith(0)) << run.Describe() << "\n" << said;
    EXPECT_THAT(FindMixedRelease(scene.App(), update_), IsEmpty())
        << DescribeState(scene.App(), update_) << "\n"
        << said;
    EXPECT_THAT(FindDamage(scene.App(), update_), IsEmpty());
    EXPECT_THAT(scene.Intrusions(), IsEmpty());
  }

  // The file operations of an uninterrupted run, in order.
  std::vector<std::string> CountFileOperations() {
    Scene scene(update_);
    RunToEnd(scene, "count");
    return Ops("count");
  }

  // Kills one run where `plan` says, checks what it left, then lets a new run finish.
  void KillThenRecover(const KillPlan& plan) {
    SCOPED_TRACE(plan.label);
    Scene scene(update_);
    Serve();
    if (plan.script) plan.script(server_);
    {
      ChildProcess run(Driver(scene, plan.env, "killed"));
      if (plan.ready) {
        const bool reached = run.WaitUntil([&] { return plan.ready(scene, server_); }, kRunLimit);
        ASSERT_TRUE(reached) << "not reached; " << run.Describe() << "\n"
                             << ReadFile(Output("killed"));
        run.Kill();
      }
      ASSERT_TRUE(run.WaitFor(kRunLimit)) << "the killed run did not end";
      ASSERT_TRUE(run.KilledBy(SIGKILL)) << run.Describe() << "\n" << ReadFile(Output("killed"));
    }
    if (plan.opsDone) ExpectOperationsUpTo(Ops("killed"), counted_, *plan.opsDone);
    const std::string state = DescribeState(scene.App(), update_);
    EXPECT_THAT(FindDamage(scene.App(), update_), IsEmpty()) << state;
    EXPECT_THAT(scene.Intrusions(), IsEmpty());
    if (plan.rollBack) RollBack(scene);
    if (noRenameat2_) RunCutOff(scene);
    RunToEnd(scene, "recovered");
    std::printf("[ killed  ] %-58s -> %s\n", plan.label.c_str(), state.c_str());
  }

  void KillAroundEachFileOperation();
  void KillFromTheFirstSwapOnThenRollBack();
  std::size_t FirstSwap() const;

  void KillAtEach(const std::vector<KillPlan>& plans) {
    for (const KillPlan& plan : plans) KillThenRecover(plan);
    std::printf("[ killed  ] %zu kill points\n", plans.size());
  }

  TestServer server_;
  Update update_;
  test_support::TempDir scratch_;
  std::vector<std::string> counted_;
  bool noRenameat2_ = false;  // the file system refuses renameat2: swaps use link and unlink
};

TEST_F(CrashTest, KilledDuringTransfers) {
  std::vector<KillPlan> plans = {
      Unanswered("HEAD", kListName),
      Unanswered("GET", kListName),
      ListPartWay(update_),
  };
  for (const ListedFile& f : update_.files) plans.push_back(Unanswered("HEAD", f.name));
  for (const ListedFile& f : update_.files) {
    plans.push_back(Unanswered("GET", f.patch.empty() ? f.name : f.name + ".patch"));
    plans.push_back(FilePartWay(f, 0.0, "start"));
    plans.push_back(FilePartWay(f, 0.5, "middle"));
    plans.push_back(FilePartWay(f, 0.9, "end"));
  }
  KillAtEach(plans);
}

void CrashTest::KillAroundEachFileOperation() {
  counted_ = CountFileOperations();
  ASSERT_FALSE(HasFailure()) << "the uninterrupted run failed";
  ASSERT_THAT(counted_, Not(IsEmpty()));
  // The swaps and the clean-up must be what the kills land on, or the plans below prove little.
  // An installed file gets its second name before the new copy moves over it.
  for (const ListedFile& f : update_.files) {
    const std::string op = noRenameat2_ && !f.installed ? "link " : "rename ";
    const std::string swap = op + f.name + ".bak " + f.name;
    EXPECT_THAT(counted_, Contains(HasSubstr(swap + " = 0")));
    if (f.installed) {
      EXPECT_THAT(counted_, Contains(HasSubstr("link " + f.name + " " + f.name + ".del = 0")));
      EXPECT_THAT(counted_, Contains(HasSubstr("unlink " + f.name + ".del = 0")));
    }
  }
  // Every copy is flushed before the first swap, so no kill point finds one swapped in unflushed;
  // the directory is flushed after the swaps.
  const auto isFlush = [](const std::string& op) {
    return op.find(" fsync ") != std::string::npos && op.find(".bak = ") != std::string::npos;
  };
  const auto lastFlush = std::find_if(counted_.rbegin(), counted_.rend(), isFlush);
  // (The record of the run's entries is renamed into place before the downloads.)
  const auto firstSwap = std::find_if(counted_.begin(), counted_.end(), [](const std::string& op) {
    return (op.find(" exchange ") != std::string::npos ||
            op.find(" rename ") != std::string::npos || op.find(" link ") != std::string::npos) &&
           op.find(kEntriesFileName) == std::string::npos;
  });
  ASSERT_NE(lastFlush, counted_.rend());
  EXPECT_LT(counted_.rend() - lastFlush - 1, firstSwap - counted_.begin());
  // Its previous copy goes after every other: while it is there, a rollback finds them all.
  const auto isRemovedCopy = [](const std::string& op) {
    return op.find(" unlink ") != std::string::npos && op.find(".del = 0") != std::string::npos;
  };
  const auto lastRemoved = std::find_if(counted_.rbegin(), counted_.rend(), isRemovedCopy);
  ASSERT_NE(lastRemoved, counted_.rend());
  EXPECT_THAT(*lastRemoved, HasSubstr(" unlink " + kConfigName + ".del = 0"));
  // Config.ini, listed first, records the version: it is swapped after every other file, so
  // the kills below land before it, on it and after it.
  const auto isSwap = [](const std::string& op) {
    return op.find(".bak ") != std::string::npos && op.find(".del") == std::string::npos &&
           (op.find(" exchange ") != std::string::npos || op.find(" rename ") != std::string::npos);
  };
  const auto lastSwap = std::find_if(counted_.rbegin(), counted_.rend(), isSwap);
  ASSERT_NE(lastSwap, counted_.rend());
  EXPECT_THAT(*lastSwap, HasSubstr(" " + kConfigName + ".bak " + kConfigName + " "));
  std::vector<KillPlan> plans = {
      {"before file operation 1: " + counted_.at(0), {"CRASH_KILL_BEFORE=1"}, {}, {}, 0}};
  for (std::size_t n = 1; n <= counted_.size(); ++n) {
    const std::string at = std::to_string(n);
    plans.push_back(
        {"after file operation " + counted_[n - 1], {"CRASH_KILL_AFTER=" + at}, {}, {}, n});
  }
  plans.push_back({"at the success message", {"CRASH_KILL_AT=message"}, {}, {}, counted_.size()});
  plans.push_back({"right before exit", {"CRASH_KILL_AT=exit"}, {}, {}, counted_.size()});
  KillAtEach(plans);
}

// The first operation of the swaps: the removal of a stale previous copy before the first one.
std::size_t CrashTest::FirstSwap() const {
  for (std::size_t i = 0; i < counted_.size(); ++i)
    if (counted_[i].find(".del = ") != std::string::npos) return i;
  return counted_.size();
}

// A rollback after a kill anywhere from the first swap to the exit: before the configuration
// file is in place it puts the old release back whole; once it is, and its clean-up may have
// begun, the new release stays whole. Never a mix of the two under either version.
void CrashTest::KillFromTheFirstSwapOnThenRollBack() {
  counted_ = CountFileOperations();
  ASSERT_FALSE(HasFailure()) << "the uninterrupted run failed";
  const std::size_t first = FirstSwap();
  ASSERT_LT(first, counted_.size());
  std::vector<KillPlan> plans;
  for (std::size_t n = first; n <= counted_.size(); ++n) {
    const std::string at = std::to_string(n);
    plans.push_back({"after file operation " + counted_[n - 1] + ", then a rollback",
                     {"CRASH_KILL_AFTER=" + at},
                     {},
                     {},
                     n,
                     true});
  }
  plans.push_back({"at the success message, then a rollback",
                   {"CRASH_KILL_AT=message"},
                   {},
                   {},
                   counted_.size(),
                   true});
  KillAtEach(plans);
}

TEST_F(CrashTest, KilledFromTheFirstSwapOnThenRolledBack) {
  KillFromTheFirstSwapOnThenRollBack();
}

TEST_F(CrashTest, KilledFromTheFirstSwapOnWithTheLinkAndUnlinkSwapThenRolledBack) {
  noRenameat2_ = true;
  KillFromTheFirstSwapOnThenRollBack();
}

TEST_F(CrashTest, KilledAroundEachFileOperationAndAtExit) {
  KillAroundEachFileOperation();
}

// Where a swap is a link and an unlink, a kill between the two leaves an installed file with a
// second name; the next run must not write through it.
TEST_F(CrashTest, KilledAroundEachFileOperationWithTheLinkAndUnlinkSwap) {
  noRenameat2_ = true;
  KillAroundEachFileOperation();
}

}  // namespace
}  // namespace crash
