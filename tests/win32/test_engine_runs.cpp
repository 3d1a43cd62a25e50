// Whole update runs of the engine on the Windows bindings, under Wine, against the loopback
// server: real files in a temp directory, real requests, a recording observer for the user.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/GlobalFunction.h"
#include "core/RunPlace.h"
#include "core/StateFileName.h"
#include "engine/ProgramRepair.h"
#include "engine/Rollback.h"
#include "engine/RunIni.h"
#include "engine/RunLog.h"
#include "engine/RunRecord.h"
#include "engine/UpdateRun.h"
#include "platform/WindowsPlatform.h"
#include "platform/win32/files/FileHandle.h"
#include "platform/win32/files/IniText.h"
#include "platform/win32/files/Win32RunFiles.h"
#include "platform/win32/system/Utf16.h"
#include "support/CutOffRecord.h"
#include "support/Files.h"
#include "support/RecordingObserver.h"
#include "support/RunningChild.h"
#include "support/WinTempDir.h"
#include "trust/Sha256.h"

namespace {

using test_support::TObservedKind;
using test_support::TRecordingObserver;

std::string Port() {
  const auto port = win32_test::ReadWholeFile(Utf8ToUtf16(LOOPBACK_PORT_FILE));
  if (!port || port->empty()) throw std::runtime_error("the loopback server has not started");
  return *port;
}

std::string TlsPort() {
  const auto port = win32_test::ReadWholeFile(Utf8ToUtf16(LOOPBACK_TLS_PORT_FILE));
  if (!port || port->empty()) throw std::runtime_error("the https server has not started");
  return *port;
}

// A test fixture's path as a vendor on Windows would write it.
std::string TlsFixture(const std::string& name) {
  std::string path = TLS_FIXTURES_DIR "/" + name;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// A recorder that also hands each progress report to the test, which may cancel there.
class TProgressObserver : public TRecordingObserver {
 public:
  std::function<void(const TProgressView&)> onProgress;
  void Progress(const TProgressView& view, bool final) override {
    TRecordingObserver::Progress(view, final);
    if (onProgress) onProgress(view);
  }
};

class EngineRun : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<unsigned> counter{0};
    siteName_ = "run-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount64()) + "-" + std::to_string(counter++);
    site_ = Utf8ToUtf16(SITE_DIR) + L"\\" + Utf8ToUtf16(siteName_);
    ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(SITE_DIR).c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CreateDirectoryW(site_.c_str(), nullptr));
  }
  void TearDown() override { win32_test::RemoveTree(site_); }

  std::string Url(const std::string& route, const std::string& name) const {
    return "http://127.0.0.1:" + Port() + "/" + route + "/" + siteName_ + "/" + name;
  }
  // The same server behind TLS, under the name its certificate holds.
  std::string SecureUrl(const std::string& route, const std::string& name) const {
    return "https://localhost:" + TlsPort() + "/" + route + "/" + siteName_ + "/" + name;
  }
  void Serve(const std::string& name, const std::string& content) {
    ASSERT_TRUE(win32_test::WriteWholeFile(site_ + L"\\" + Utf8ToUtf16(name), content));
  }
  void Install(const std::string& name, const std::string& content) {
    ASSERT_TRUE(win32_test::WriteWholeFile(app_.Wide(name), content));
  }
  std::string Installed(const std::string& name) const {
    return win32_test::ReadWholeFile(app_.Wide(name)).value_or("<missing>");
  }
  bool Present(const std::string& name) const {
    return GetFileAttributesW(app_.Wide(name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::string ConfigText(const std::string& version) const {
    return ConfigText(version, Url("site", "list.ini"), "");
  }
  static std::string ConfigText(const std::string& version, const std::string& list,
                                const std::string& lines) {
    return "[UPDATE]\r\nLISTADDRESS=" + list + "\r\nLOGFILE=update.log\r\n" + lines +
           "[INFO]\r\nVERSION=" + version + "\r\n";
  }
  // The installed release 1.0, and a list of release 2.0 with these URLs.
  void Release(const std::vector<std::string>& urls) {
    Install("Config.ini", ConfigText("1.0"));
    std::string list = "[INFO]\r\nVERSION=2.0\r\n[UPDATEFILE]\r\n";
    for (std::size_t i = 0; i < urls.size(); ++i)
      list += "FILE" + std::to_string(i + 1) + "=" + urls[i] + "\r\nVERSION" +
              std::to_string(i + 1) + "=2.0\r\n";
    Serve("list.ini", list);
    Serve("Config.ini", ConfigText("2.0"));
  }
  TRunOutcome Run(TRecordingObserver& observer) {
    TUpdateRun run(WindowsPlatform(), RunPlaceInDir(Utf16ToUtf8(app_.Dir())), observer);
    run.SetUnattended(true);
    current_ = &run;
    if (run.Execute()) run.StopUpdate();
    current_ = nullptr;
    return run.Outcome();
  }
  static bool Asked(const TRecordingObserver& o, const std::string& text) {
    for (const auto& said : o.said)
      if (said.Kind == TObservedKind::YesNo && said.Text == text) return true;
    return false;
  }
  static bool Said(const TRecordingObserver& o, const std::string& text) {
    for (const auto& said : o.said)
      if (said.Kind == TObservedKind::Message && said.Text == text) return true;
    return false;
  }

  win32_test::TWinTempDir app_;
  std::wstring site_;
  std::string siteName_;
  TUpdateRun* current_ = nullptr;
};

// The room the run is told of is the volume's; a directory that is not there has none.
TEST(RunFiles, FreeSpaceIsTheVolumesThatHoldsTheDirectory) {
  const win32_test::TWinTempDir dir;
  TWin32RunFiles files;
  const std::optional<TDiskSpace> space = files.FreeSpace(Utf16ToUtf8(dir.Dir()));
  ASSERT_TRUE(space.has_value());
  EXPECT_GT(space->total, 0);
  EXPECT_GT(space->available, 0);
  EXPECT_LE(space->available, space->total);
  EXPECT_FALSE(files.FreeSpace(Utf16ToUtf8(dir.Dir()) + "\\missing\\").has_value());
}

TEST_F(EngineRun, WholeReleaseIsInstalledAndRecorded) {
  Install("a.txt", "old a");
  Serve("a.txt", "new a, longer than before");
  Serve("说明.txt", "说明 2.0");
  Release({Url("site", "a.txt"), Url("site", "说明.txt"), Url("site", "Config.ini")});
  TRecordingObserver observer;
  EXPECT_EQ(Run(observer), TRunOutcome::Updated);
  EXPECT_TRUE(Said(observer, "升级成功"));
  EXPECT_EQ(Installed("a.txt"), "new a, longer than before");
  EXPECT_EQ(Installed("说明.txt"), "说明 2.0");
  EXPECT_EQ(Installed("Config.ini"), ConfigText("2.0"));
  for (const char* leftover : {"a.txt.bak", "a.txt.del", "说明.txt.bak", "Config.ini.del"})
    EXPECT_FALSE(Present(leftover)) << leftover;

  TRecordingObserver again;
  EXPECT_EQ(Run(again), TRunOutcome::UpToDate);
}

struct TFailedFileCase {
  const char* name;
  bool answer;
  TRunOutcome outcome;
  const char* afterwardsA;  // what a.txt, listed after the failed file, holds
  const char* version;      // the version Config.ini records
};

class FailedFile : public EngineRun, public ::testing::WithParamInterface<TFailedFileCase> {};

TEST_P(FailedFile, IsAskedAboutAndNeverInstalled) {
  const TFailedFileCase c = GetParam();
  Install("a.txt", "old a");
  Install("gone.txt", "installed gone");
  Serve("a.txt", "new a");
  Release({Url("site", "gone.txt"), Url("site", "a.txt"), Url("site", "Config.ini")});
  TRecordingObserver observer;
  observer.answerYes = c.answer;
  EXPECT_EQ(Run(observer), c.outcome);
  EXPECT_TRUE(Asked(observer, "gone.txt升级失败,是否继续？"));
  EXPECT_EQ(Installed("gone.txt"), "installed gone");
  EXPECT_EQ(Installed("a.txt"), c.afterwardsA);
  EXPECT_EQ(Installed("Config.ini"), ConfigText(c.version));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FailedFile,
    ::testing::Values(TFailedFileCase{"No", false, TRunOutcome::Cancelled, "old a", "1.0"},
                      TFailedFileCase{"Yes", true, TRunOutcome::PartlyUpdated, "new a", "1.0"}),
    [](const ::testing::TestParamInfo<TFailedFileCase>& info) { return info.param.name; });

// A file another program holds open without sharing its deletion cannot be swapped: the
// question stays as it is, and its reason, for the log and the console, gives the system's.
TEST_F(EngineRun, AFileHeldOpenIsAskedAboutWithTheSystemsReason) {
  Install("held.txt", "old held");
  Serve("held.txt", "new held");
  Release({Url("site", "held.txt")});
  const TFileHandle held(CreateFileW(app_.Wide("held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  TRecordingObserver observer;
  observer.answerYes = false;
  EXPECT_EQ(Run(observer), TRunOutcome::Cancelled);
  std::string reason;
  for (const auto& said : observer.said)
    if (said.Kind == TObservedKind::YesNo && said.Text == "held.txt升级失败,是否继续？")
      reason = said.Reason;
  const std::string prefix = "not replaced held.txt: ";
  ASSERT_TRUE(reason.starts_with(prefix)) << reason;
  EXPECT_NE(reason.find("held.txt", prefix.size()), std::string::npos) << reason;
  EXPECT_GT(reason.size(), prefix.size() + 20) << reason;
  EXPECT_EQ(Installed("held.txt"), "old held");
}

TEST_F(EngineRun, CancelDuringASlowTransferStopsAtOnce) {
  Install("big.bin", "installed big");
  Serve("big.bin", std::string(400 * 1024, 'x'));  // 20 s at the slow route's pace
  Release({Url("slow", "big.bin"), Url("site", "Config.ini")});
  TProgressObserver observer;
  ULONGLONG cancelledAt = 0;
  observer.onProgress = [&](const TProgressView& view) {
    if (view.FileName == "big.bin" && view.Received > 0 && current_ && !cancelledAt) {
      cancelledAt = GetTickCount64();
      current_->StopUpdate();
    }
  };
  EXPECT_EQ(Run(observer), TRunOutcome::Cancelled);
  ASSERT_NE(cancelledAt, 0u) << "no progress of the slow file was reported";
  EXPECT_LT(GetTickCount64() - cancelledAt, 2000u);
  EXPECT_EQ(Installed("big.bin"), "installed big");
  EXPECT_EQ(Installed("Config.ini"), ConfigText("1.0"));
}

// A run stopped part-way keeps the previous copies as NAME.del; the next run keeps its own in
// their place and asks nothing, as on Linux.
TEST_F(EngineRun, CopiesAStoppedRunKeptMakeWayForTheNextRuns) {
  Install("a.txt", "new a, from the stopped run");
  Install("a.txt.del", "old a, kept by the stopped run");
  Serve("a.txt", "new a");
  Release({Url("site", "a.txt"), Url("site", "Config.ini")});
  TRecordingObserver observer;
  EXPECT_EQ(Run(observer), TRunOutcome::Updated);
  for (const auto& said : observer.said) EXPECT_NE(said.Kind, TObservedKind::YesNo) << said.Text;
  EXPECT_EQ(Installed("a.txt"), "new a");
  EXPECT_FALSE(Present("a.txt.del"));
}

TEST_F(EngineRun, RefusedNameIsSkippedAndTheRestInstalled) {
  Install("a.txt", "old a");
  Serve("a.txt", "new a");
  Release({Url("site", "x:y.txt"), Url("site", "a.txt"), Url("site", "Config.ini")});
  TRecordingObserver observer;
  EXPECT_EQ(Run(observer), TRunOutcome::PartlyUpdated);
  EXPECT_EQ(Installed("a.txt"), "new a");
  // A name that can never be installed does not hold the version back.
  EXPECT_EQ(Installed("Config.ini"), ConfigText("2.0"));
  EXPECT_FALSE(Present("y.txt"));
}

// Credentials in the list's address and in its entries' never reach a line of the log: not the
// run's first line, nor the requests, sizes, errors and questions of its files.
TEST_F(EngineRun, TheLogShowsNoCredentialsOfTheListOrItsFiles) {
  const auto withUser = [](const std::string& url, const std::string& user) {
    return "http://" + user + "@" + url.substr(std::string("http://").size());
  };
  Install("a.txt", "old a");
  Serve("a.txt", "new a");
  Install("Config.ini",
          ConfigText("1.0", withUser(Url("site", "list.ini"), "listuser:s3cr3t"), ""));
  Serve("list.ini", "[INFO]\r\nVERSION=2.0\r\n[UPDATEFILE]\r\nFILE1=" +
                        withUser(Url("site", "a.txt"), "fileuser:s3cr3t") + "\r\nFILE2=" +
                        withUser(Url("site", "missing.txt"), "fileuser:s3cr3t") + "\r\n");
  TRecordingObserver observer;
  EXPECT_EQ(Run(observer), TRunOutcome::PartlyUpdated);
  EXPECT_EQ(Installed("a.txt"), "new a");
  const std::string log = Installed("update.log");
  for (const std::string& line : {
           "run started, list " + withUser(Url("site", "list.ini"), "***"),
           "HEAD " + withUser(Url("site", "list.ini"), "***") + ": ",
           "HEAD " + withUser(Url("site", "a.txt"), "***") + ": ",
           "GET " + withUser(Url("site", "a.txt"), "***") + ": ",
           "HEAD " + withUser(Url("site", "missing.txt"), "***") + ": ",
       })
    EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
  for (const char* secret : {"s3cr3t", "listuser", "fileuser"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
}

std::string Sha256Of(const std::string& bytes) {
  TSha256 hash;
  hash.Update(bytes.data(), bytes.size());
  return ToHex(hash.Final());
}

struct TResumeCase {
  const char* name;
  std::string leftover;  // what an earlier run left in big.bin.bak
  bool recorded;         // that run's record says it is the beginning of the listed big.bin
  TRunOutcome outcome;
  bool installed;  // the new big.bin is in place afterwards
};

class CutOffDownload : public EngineRun, public ::testing::WithParamInterface<TResumeCase> {};

// Windows keeps no notes with files: the record of the run that was cut off tells which listed
// file a piece is the beginning of, and the earlier bytes are hashed again. The whole file is
// checked against the list: bytes that do not belong to it are never installed. A piece that
// nothing names is fetched anew.
TEST_P(CutOffDownload, IsContinuedOnlyAsTheRecordedFileAndCheckedWhole) {
  const TResumeCase& c = GetParam();
  std::string release(50000, '\0');
  for (std::size_t i = 0; i < release.size(); ++i) release[i] = static_cast<char>(i * 7 % 253);
  Install("big.bin", "installed big");
  Install("big.bin.bak", c.leftover.empty() ? release.substr(0, 20000) : c.leftover);
  if (c.recorded) Install(kEntriesFileName, test_support::CutOffRecordText("big.bin", release));
  Serve("big.bin", release);
  Install("Config.ini", ConfigText("1.0"));
  Serve("Config.ini", ConfigText("2.0"));
  const std::string config = ConfigText("2.0");
  Serve("list.ini", "[INFO]\r\nVERSION=2.0\r\n[UPDATEFILE]\r\nFILE1=" + Url("site", "big.bin") +
                        "\r\nVERSION1=2.0\r\nSIZE1=50000\r\nSHA2561=" + Sha256Of(release) +
                        "\r\nFILE2=" + Url("site", "Config.ini") + "\r\nVERSION2=2.0\r\n");
  TRecordingObserver observer;
  observer.answerYes = false;
  EXPECT_EQ(Run(observer), c.outcome);
  EXPECT_EQ(Installed("big.bin"), c.installed ? release : "installed big");
  const std::string log = Installed("update.log");
  EXPECT_EQ(log.find("resuming big.bin after 20000 bytes") != std::string::npos, c.recorded) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, CutOffDownload,
    ::testing::Values(TResumeCase{"FirstPartOfTheRelease", "", true, TRunOutcome::Updated, true},
                      TResumeCase{"ForeignBytes", std::string(20000, 'z'), true,
                                  TRunOutcome::Cancelled, false},
                      TResumeCase{"UnrecordedPiece", "", false, TRunOutcome::Updated, true}),
    [](const auto& info) { return std::string(info.param.name); });

class NameWindowsCannotHold : public EngineRun,
                              public ::testing::WithParamInterface<const char*> {};

// Each would open a device or name another file than it says: refused before any request,
// logged, and the rest of the release goes in.
TEST_P(NameWindowsCannotHold, IsRefusedAndTheRestInstalled) {
  const std::string bad = GetParam();
  Install("a.txt", "old a");
  Serve("a.txt", "new a");
  Release({Url("site", "a.txt"), Url("site", bad), Url("site", "Config.ini")});
  TRecordingObserver observer;
  EXPECT_EQ(Run(observer), TRunOutcome::PartlyUpdated);
  EXPECT_EQ(Installed("a.txt"), "new a");
  const std::string log = Installed("update.log");
  EXPECT_NE(log.find("refused " + Url("site", bad)), std::string::npos) << log;
  EXPECT_EQ(log.find("HEAD " + Url("site", bad)), std::string::npos) << log;
  EXPECT_EQ(GetFileAttributesW((app_.Dir() + L"\\..\\victim.txt").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(L"C:\\victim.txt"), INVALID_FILE_ATTRIBUTES);
}

INSTANTIATE_TEST_SUITE_P(Names, NameWindowsCannotHold,
                         ::testing::Values("CON", "nul.txt", "COM1.log", "Aux.dll", "b.txt.",
                                           "a.txt.bak", "PROGRA~1.EXE", ".UPDATER.LOCK",
                                           // names that would leave the directory or the file
                                           "..", ".", "..\\..\\victim.txt", "C:\\victim.txt",
                                           "c:victim.txt", "sub\\a.txt", "a.txt:stream",
                                           "a.txt::$DATA"),
                         [](const auto& info) {
                           std::string name;
                           for (const char c : std::string(info.param))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name + "_" + std::to_string(info.index);
                         });

// On Windows two names that differ only in case are one file: neither is installed.
TEST_F(EngineRun, NamesEqualButForCaseAreBothRefused) {
  Install("a.txt", "old a");
  Serve("a.txt", "new a");
  Serve("A.TXT", "new A");
  Release({Url("site", "a.txt"), Url("site", "A.TXT"), Url("site", "Config.ini")});
  TRecordingObserver observer;
  EXPECT_EQ(Run(observer), TRunOutcome::PartlyUpdated);
  EXPECT_EQ(Installed("a.txt"), "old a");
  const std::string log = Installed("update.log");
  EXPECT_NE(log.find("refused " + Url("site", "a.txt")), std::string::npos) << log;
  EXPECT_NE(log.find("refused " + Url("site", "A.TXT")), std::string::npos) << log;
}

// Short names have more forms than NTFS's NAME~1.EXT: Wine gives longfilename.txt one like
// LONG~LMQ.TXT. Whatever its form, a name the directory resolves to another file is refused,
// and the file it stands for is left as it was.
TEST_F(EngineRun, ANameTheDirectoryResolvesToAnotherFileIsRefused) {
  Install("longfilename.txt", "not in the list");
  std::wstring alias(MAX_PATH, L'\0');
  const DWORD size = GetShortPathNameW(app_.Wide("longfilename.txt").c_str(), alias.data(),
                                       static_cast<DWORD>(alias.size()));
  ASSERT_GT(size, 0u);
  ASSERT_LT(size, alias.size());
  alias.resize(size);
  const std::string shortName = Utf16ToUtf8(alias.substr(alias.find_last_of(L'\\') + 1));
  ASSERT_NE(shortName, "longfilename.txt") << "the file system keeps no short names";
  Install("a.txt", "old a");
  Serve("a.txt", "new a");
  Serve(shortName, "replacement");
  Release({Url("site", "a.txt"), Url("site", shortName), Url("site", "Config.ini")});
  TRecordingObserver observer;
  EXPECT_EQ(Run(observer), TRunOutcome::PartlyUpdated);
  EXPECT_EQ(Installed("longfilename.txt"), "not in the list");
  EXPECT_EQ(Installed("a.txt"), "new a");
  const std::string log = Installed("update.log");
  EXPECT_NE(log.find("refused " + Url("site", shortName)), std::string::npos) << log;
  EXPECT_EQ(log.find("HEAD " + Url("site", shortName)), std::string::npos) << log;
}

TEST_F(EngineRun, ConfigIniIsSwappedLast) {
  Serve("a.txt", "new a");
  Serve("b.txt", "new b");
  Release({Url("site", "Config.ini"), Url("site", "a.txt"), Url("site", "b.txt")});
  TRecordingObserver observer;
  EXPECT_EQ(Run(observer), TRunOutcome::Updated);
  const std::string log = Installed("update.log");
  const std::size_t config = log.rfind("replaced Config.ini");
  ASSERT_NE(config, std::string::npos) << log;
  EXPECT_GT(config, log.rfind("replaced a.txt")) << log;
  EXPECT_GT(config, log.rfind("replaced b.txt")) << log;
}

// Windows names the configuration file in any case: an entry config.ini or CONFIG.INI is it,
// swapped after every other entry, so a later file that fails (here one the server does not
// have: Wine lets a file held open without sharing be renamed away, so holding one open would
// not do) keeps the old version recorded. Config.ini. is a name Windows cannot hold at all.
TEST_F(EngineRun, TheConfigurationFileInAnyCaseIsSwappedLast) {
  const struct {
    const char* entry;
    bool laterFails;  // gone.txt, listed after the configuration file, is not on the server
    TRunOutcome outcome;
    const char* version;  // the version recorded afterwards
  } cases[] = {
      {"config.ini", true, TRunOutcome::PartlyUpdated, "1.0"},
      {"CONFIG.INI", true, TRunOutcome::PartlyUpdated, "1.0"},
      {"Config.ini.", true, TRunOutcome::PartlyUpdated, "1.0"},
      {"config.ini", false, TRunOutcome::Updated, "2.0"},
      {"CONFIG.INI", false, TRunOutcome::Updated, "2.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + (c.laterFails ? ", gone.txt fails" : ""));
    DeleteFileW(app_.Wide("update.log").c_str());
    Serve("a.txt", "new a");
    std::vector<std::string> urls{Url("site", c.entry), Url("site", "a.txt")};
    if (c.laterFails) urls.push_back(Url("site", "gone.txt"));
    Release(urls);
    // The server's names are the host's, in their case: this entry's name alone.
    DeleteFileW((site_ + L"\\Config.ini").c_str());
    Serve(c.entry, ConfigText("2.0"));
    TRecordingObserver observer;
    observer.answerYes = true;
    EXPECT_EQ(Run(observer), c.outcome);
    EXPECT_EQ(Installed("a.txt"), "new a");
    EXPECT_EQ(Installed("Config.ini"), ConfigText(c.version)) << Installed("update.log");
    if (!c.laterFails) {
      EXPECT_FALSE(Present("Config.ini.del"));
    }
  }
}

// A rollback run by the program that a stopped release swapped in: the running updater.exe
// cannot be replaced, so it is renamed aside as updater.exe.del.new and the previous program
// put back; "restored", and the aside copy goes with the next run once nothing runs it.
TEST_F(EngineRun, ARollbackPutsBackTheProgramItRunsAs) {
  ASSERT_TRUE(CopyFileW(win32_test::ChildExe().c_str(), app_.Wide("updater.exe").c_str(), TRUE));
  const auto image = win32_test::ReadWholeFile(app_.Wide("updater.exe"));
  Install("updater.exe.del", "the previous program");
  Install("Config.ini", ConfigText("1.0"));
  const TRunPlace place = RunPlaceInDir(Utf16ToUtf8(app_.Dir()));
  TWin32RunFiles files;
  const TRunIni ini(files, WindowsIniTextDecoder());
  WriteRunRecord(files, place.dir, {"2.0", false, {{"updater.exe", std::nullopt}}});
  TRunLog log(files);
  log.SetPath(place.dir + "update.log");
  {
    win32_test::TRunningChild child(app_.Wide("updater.exe"));
    ASSERT_TRUE(child.Running());
    const TRollbackResult result = RollBack(ini, files, place, log);
    EXPECT_EQ(result.restored, std::vector<std::string>{"updater.exe"});
    EXPECT_EQ(result.failures, std::vector<std::string>{});
    EXPECT_EQ(Installed("updater.exe"), "the previous program");
    EXPECT_FALSE(Present("updater.exe.del"));
    EXPECT_EQ(win32_test::ReadWholeFile(app_.Wide("updater.exe.del.new")), image);
  }
  RepairProgramSwap(files, place.dir, "updater.exe", log);
  EXPECT_FALSE(Present("updater.exe.del.new")) << Installed("update.log");
  EXPECT_EQ(Installed("updater.exe"), "the previous program");
}

TFileCheck CheckOf(const std::string& bytes) {
  TSha256 hash;
  hash.Update(bytes.data(), bytes.size());
  return {static_cast<int64_t>(bytes.size()), hash.Final()};
}

// What a run finds of the program's swap when updater.exe is missing: it completes the swap
// when the new copy is whole (the record's hash, or the kept copy beside it showing the swap
// had begun), else it puts the previous program back; with updater.exe there, nothing.
TEST_F(EngineRun, ARunCompletesTheProgramsSwapWhereTheProgramIsMissing) {
  const std::string fresh = "the new program", previous = "the previous program";
  const struct {
    const char* what;
    const char* running;  // the name the repairing copy runs under
    bool installed, copy, kept;
    std::optional<TFileCheck> recorded;  // the record's binding of updater.exe
    const char* program;                 // updater.exe afterwards, nullptr: missing
    bool copyLeft, keptLeft;
  } cases[] = {
      {"copy whole by its hash", "updater.exe.del", false, true, true, CheckOf(fresh),
       "the new program", false, true},
      {"copy not whole by its hash", "updater.exe.bak", false, true, true, CheckOf("other"),
       "the previous program", true, false},
      {"copy unbound, swap begun", "updater.exe.bak", false, true, true, std::nullopt,
       "the new program", false, true},
      {"only the kept copy", "UPDATER.EXE.DEL", false, false, true, std::nullopt,
       "the previous program", false, false},
      {"only a copy whole by its hash", "updater.exe.bak", false, true, false, CheckOf(fresh),
       "the new program", false, false},
      {"only an unbound copy", "updater.exe.bak", false, true, false, std::nullopt, nullptr, true,
       false},
      {"the program is there", "updater.exe", true, true, true, CheckOf(fresh),
       "the installed program", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"updater.exe", "updater.exe.bak", "updater.exe.del"})
      DeleteFileW(app_.Wide(name).c_str());
    if (c.installed) Install("updater.exe", "the installed program");
    if (c.copy) Install("updater.exe.bak", fresh);
    if (c.kept) Install("updater.exe.del", previous);
    const std::string dir = RunPlaceInDir(Utf16ToUtf8(app_.Dir())).dir;
    TWin32RunFiles files;
    WriteRunRecord(files, dir, {"2.0", false, {{"updater.exe", c.recorded}}});
    TRunLog log(files);
    RepairProgramSwap(files, dir, c.running, log);
    EXPECT_EQ(Installed("updater.exe"), c.program ? c.program : "<missing>");
    EXPECT_EQ(Present("updater.exe.bak"), c.copyLeft);
    EXPECT_EQ(Present("updater.exe.del"), c.keptLeft);
  }
}

struct THttpsCase {
  const char* name;
  std::string caFile;  // as Config.ini gives it
  TRunOutcome outcome;
  const char* reasonHas = "";  // in the reason the message gives, where the run fails
};

class OverHttps : public EngineRun, public ::testing::WithParamInterface<THttpsCase> {};

// With a CAFILE, its authorities alone are trusted: the test authority's certificate passes
// whether the file is named from the program's directory or by a full Windows path, and
// another authority, a file that is missing or one that holds no certificate finds no list.
TEST_P(OverHttps, TheCaFileAloneDecidesWhomToTrust) {
  const THttpsCase c = GetParam();
  ASSERT_TRUE(CreateDirectoryW(app_.Wide("certs").c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(Utf8ToUtf16(TlsFixture("ca.pem")).c_str(),
                        app_.Wide("certs\\ca.pem").c_str(), TRUE));
  Install("a.txt", "old a");
  Serve("a.txt", "new a over https");
  const std::string list = SecureUrl("site", "list.ini");
  const std::string caLine = "CAFILE=" + c.caFile + "\r\n";
  Install("Config.ini", ConfigText("1.0", list, caLine));
  Serve("list.ini", "[INFO]\r\nVERSION=2.0\r\n[UPDATEFILE]\r\nFILE1=" + SecureUrl("site", "a.txt") +
                        "\r\nVERSION1=2.0\r\n");
  TRecordingObserver observer;
  EXPECT_EQ(Run(observer), c.outcome);
  if (c.outcome == TRunOutcome::Updated) {
    EXPECT_TRUE(Said(observer, "升级成功"));
    EXPECT_EQ(Installed("a.txt"), "new a over https");
  } else {
    EXPECT_TRUE(Said(observer, "没有发现下载列表,升级失败"));
    EXPECT_EQ(Installed("a.txt"), "old a");
    EXPECT_EQ(Installed("Config.ini"), ConfigText("1.0", list, caLine));
    // The reason in words, its codes as their documentation writes them.
    const std::string reason = observer.said.empty() ? "" : observer.said.back().Reason;
    EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << reason;
    EXPECT_EQ(reason.find("system error"), std::string::npos) << reason;
    EXPECT_EQ(reason.find("(21"), std::string::npos) << reason;  // an HRESULT in decimal
  }
}

INSTANTIATE_TEST_SUITE_P(
    EngineRun, OverHttps,
    ::testing::Values(THttpsCase{"RelativeToTheProgram", "certs\\ca.pem", TRunOutcome::Updated},
                      THttpsCase{"FullPath", TlsFixture("ca.pem"), TRunOutcome::Updated},
                      THttpsCase{"AnotherAuthority", TlsFixture("other-ca.pem"),
                                 TRunOutcome::Failed, "untrusted certificate: "},
                      THttpsCase{"Missing", TlsFixture("missing.pem"), TRunOutcome::Failed, "(2)"},
                      THttpsCase{"NoCertificateInIt", TlsFixture("server.key"), TRunOutcome::Failed,
                                 "(0x80092004)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The public key line of a key pair that the host's minisign made.
std::string PublicKey(const std::string& pair) {
  const auto text = win32_test::ReadWholeFile(Utf8ToUtf16(MINISIGN_FIXTURES_DIR "/" + pair));
  if (!text) throw std::runtime_error("no key " + pair);
  const std::size_t line = text->find('\n');
  return text->substr(line + 1, text->find_first_of("\r\n", line + 1) - line - 1);
}

struct TSignedCase {
  const char* name;
  const char* key;    // whose public key Config.ini holds
  const char* route;  // "signed": the server signs the list with the signer's key
  TRunOutcome outcome;
};

class SignedList : public EngineRun, public ::testing::WithParamInterface<TSignedCase> {};

// With PUBLICKEY the list counts only with the vendor's signature beside it, made by the
// host's minisign and checked by libgcrypt: another key's, or none, installs nothing.
TEST_P(SignedList, InstallsOnlyWhatTheVendorSigned) {
  const TSignedCase c = GetParam();
  Install("a.txt", "old a");
  Serve("a.txt", "new a, signed for");
  const std::string list = Url(c.route, "list.ini");
  const std::string key = "PUBLICKEY=" + PublicKey(c.key) + "\r\n";
  Install("Config.ini", ConfigText("1.0", list, key));
  // A signed list binds each file by its size and hash.
  const std::string content = "new a, signed for";
  Serve("list.ini", "[INFO]\r\nVERSION=2.0\r\n[UPDATEFILE]\r\nFILE1=" + Url("site", "a.txt") +
                        "\r\nVERSION1=2.0\r\nSIZE1=" + std::to_string(content.size()) +
                        "\r\nSHA2561=" + Sha256Of(content) + "\r\n");
  TRecordingObserver observer;
  EXPECT_EQ(Run(observer), c.outcome);
  if (c.outcome == TRunOutcome::Updated) {
    EXPECT_EQ(Installed("a.txt"), "new a, signed for");
  } else {
    EXPECT_TRUE(Said(observer, "下载列表签名无效,升级失败"));
    EXPECT_EQ(Installed("a.txt"), "old a");
    EXPECT_EQ(Installed("Config.ini"), ConfigText("1.0", list, key));
  }
}

INSTANTIATE_TEST_SUITE_P(
    EngineRun, SignedList,
    ::testing::Values(TSignedCase{"ByTheVendor", "signer.pub", "signed", TRunOutcome::Updated},
                      TSignedCase{"ByAnotherKey", "other.pub", "signed", TRunOutcome::Failed},
                      TSignedCase{"NotSigned", "signer.pub", "site", TRunOutcome::Failed}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
