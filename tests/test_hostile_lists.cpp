// Update runs on lists written to do harm or by mistake: names that try to leave the directory,
// odd or overlong names, floods of keys, huge or binary lists, repeated entries. Whatever the
// list says, nothing outside the application directory is created or changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <set>

#include "support/RunFixture.h"
#include "support/Sha256Hex.h"
#include "support/ShownTexts.h"
#include "support/UpdateList.h"

using test_support::kNoNewVersion;
using test_support::kSuccess;
using test_support::Question;
using test_support::ReadFile;
using test_support::RemoveFile;
using test_support::Response;
using test_support::RunTest;
using test_support::Server;
using test_support::TempDir;
using test_support::TObserved;
using test_support::TObservedKind;
using test_support::UpdateList;
using test_support::WriteFile;

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// Windows holds no name that ends in a dot or holds a control character; such entries are
// refused like "..", before any request.
constexpr bool kWindowsNames = true;
#else
constexpr bool kWindowsNames = false;
#endif

// The application directory sits next to a sibling directory and a file, all under one root
// that only this test uses, so anything a run does outside the directory shows.
class HostileListTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    fs::create_directory(root / "app");
    fs::create_directory(root / "sibling");
    WriteFile(root / "victim.txt", "untouched");
    WriteFile(root / "sibling/victim.txt", "untouched");
    WriteFile(root / "sibling/Config.ini", "[INFO]\nVERSION=0\n");
    RunIn(dir);
    before_ = Outside();
  }
  void TearDown() override {
    EXPECT_EQ(Outside(), before_) << "something outside the application directory changed";
    RunTest::TearDown();
  }

  // Config.ini at version 1.0, pointing at the server's list, with `extra` [UPDATE] lines.
  void WriteConfig(const std::string& extra = {}) {
    WriteFile(dir + "Config.ini", "[UPDATE]\nLISTADDRESS=" + Server().url("/list.ini") + "\n" +
                                      extra + "[INFO]\nVERSION=1.0\n");
  }
  // A list of version 2.0 holding `body` after its [INFO].
  void ServeList(const std::string& body) {
    Server().on("*", "/list.ini", Response{.body = "[INFO]\nVERSION=2.0\n" + body});
    WriteConfig();
  }
  // A list of version 2.0 naming the server's `paths` as FILE1, FILE2, ...
  void ServeFiles(const std::vector<std::string>& paths) {
    UpdateList list("2.0");
    for (const std::string& path : paths) list.File(Server().url(path));
    Server().on("*", "/list.ini", Response{.body = list.Text()});
    WriteConfig();
  }
  static std::vector<std::string> Targets() {
    std::vector<std::string> out;
    for (const auto& r : Server().requests())
      if (r.target != "/list.ini") out.push_back(r.method + " " + r.target);
    return out;
  }

  TempDir root;
  const std::string dir = root / "app/";

 private:
  // Everything under the root but the application directory: path -> content and time.
  std::map<std::string, std::string> Outside() const {
    std::map<std::string, std::string> seen;
    for (auto it = fs::recursive_directory_iterator(root.path());
         it != fs::recursive_directory_iterator(); ++it) {
      if (it->path() == fs::path(dir).parent_path()) {
        it.disable_recursion_pending();
        continue;
      }
      std::string& entry = seen[it->path().string()];
      entry = std::to_string(fs::last_write_time(it->path()).time_since_epoch().count());
      entry += it->is_directory() ? "/" : ":";
      if (!it->is_directory()) entry += ReadFile(it->path().string());
    }
    return seen;
  }
  std::map<std::string, std::string> before_;
};

TEST_F(HostileListTest, NamesThatCouldLeaveTheDirectoryAreNeverRequested) {
  const char* const refused[] = {
      "/a/..",
      "/a/.",
      "/..\\..\\sibling\\victim.txt",
      "/c:victim.txt",
      "/C:\\victim.txt",
      "/victim.txt:stream",
  };
  std::vector<std::string> paths(std::begin(refused), std::end(refused));
  if (kWindowsNames) paths.insert(paths.end(), {"/...", "/a.", "/a\rb"});
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    StartClean();
    Server().file("/ok.txt", "fine");
    ServeFiles({path, "/ok.txt"});
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    EXPECT_EQ(Names(), std::set<std::string>{"ok.txt"});
    EXPECT_EQ(Targets(), (std::vector<std::string>{"HEAD /ok.txt", "GET /ok.txt"}));
    RemoveFile(dir + "ok.txt");
  }
}

TEST_F(HostileListTest, EscapedNamesAreTakenLiterallyInsideTheDirectory) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/..%2F..%2Fsibling%2Fvictim.txt", "..%2F..%2Fsibling%2Fvictim.txt"},
      {"/%2e%2e", "%2e%2e"},
      {"/a%0Ab.txt", "a%0Ab.txt"},  // an escaped line feed stays three characters
      {"/...", "..."},
  };
  for (const auto& c : cases) {
    if (kWindowsNames && c.name == std::string("...")) continue;  // refused there, see above
    SCOPED_TRACE(c.path);
    StartClean();
    Server().file(c.path, "literal");
    ServeFiles({c.path});
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    EXPECT_EQ(Names(), std::set<std::string>{c.name});
    EXPECT_EQ(ReadFile(dir + c.name), "literal");
    RemoveFile(dir + c.name);
  }
}

// An empty name names the directory itself: its copy lands in ".bak" and can never take the
// directory's place, so the user is asked like after any failed swap. Windows refuses the name
// before any request.
TEST_F(HostileListTest, AnEmptyNameNeverReplacesTheDirectory) {
  Server().file("/dir/", "not a directory");
  Server().file("/ok.txt", "fine");
  ServeFiles({"/dir/", "/ok.txt"});
  Click();
  if (kWindowsNames) {
    EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    EXPECT_EQ(Names(), std::set<std::string>{"ok.txt"});
    EXPECT_EQ(Targets(), (std::vector<std::string>{"HEAD /ok.txt", "GET /ok.txt"}));
  } else {
    EXPECT_EQ(Messages(), (std::vector<std::string>{Question(""), kSuccess}));
    EXPECT_EQ(Names(), (std::set<std::string>{".bak", "ok.txt"}));
  }
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(ReadFile(dir + "ok.txt"), "fine");
}

// A fragment names a place in a document for its reader: the requests go out without it, on
// every system, while the local name keeps the whole last part of the address.
TEST_F(HostileListTest, AFragmentIsNeverSent) {
  Server().file("/ok.txt", "fine");
  Server().on("*", "/list.ini",
              Response{.body = UpdateList("2.0").File(Server().url("/ok.txt#v2")).Text()});
  WriteFile(dir + "Config.ini",
            "[UPDATE]\nLISTADDRESS=" + Server().url("/list.ini#top") + "\n[INFO]\nVERSION=1.0\n");
  Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
  std::vector<std::string> targets;
  for (const auto& r : Server().requests()) targets.push_back(r.method + " " + r.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"HEAD /list.ini", "GET /list.ini", "HEAD /ok.txt",
                                               "GET /ok.txt"}));
  EXPECT_EQ(ReadFile(dir + "ok.txt#v2"), "fine");
}

// A list value cannot hold a line feed, but it can hold a carriage return or a NUL byte.
TEST_F(HostileListTest, ControlCharactersInANameNeverTouchAnInstalledFile) {
  const struct {
    const char* name;
    std::string path;
    std::vector<std::string> messages;
  } cases[] = {
      // Not a valid URL: the download fails and the user is asked; Windows refuses the name.
      {"carriage return", "/a\rb",
       kWindowsNames ? std::vector<std::string>{kSuccess}
                     : std::vector<std::string>{Question("a\rb"), kSuccess}},
      // The name would end at the NUL, on the installed file itself: refused.
      {"NUL byte", std::string("/a\0b", 4), {kSuccess}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    WriteFile(dir + "a", "installed a");
    Server().file("/a", "new a");
    Server().file("/ok.txt", "fine");
    ServeFiles({c.path, "/ok.txt"});
    Click();
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(ReadFile(dir + "a"), "installed a");
    EXPECT_EQ(ReadFile(dir + "ok.txt"), "fine");
    const auto targets = Targets();
    EXPECT_EQ(targets.empty() ? "" : targets.back(), "GET /ok.txt");
    for (const auto& t : targets) EXPECT_EQ(t.find(" /a"), std::string::npos) << t;
  }
}

// NAME.bak must fit in a directory entry too: four bytes (on Windows, UTF-16 units) fewer than
// the 255 the system allows. A longer name is refused before any request, as ".." is, and the
// rest of the list installs.
TEST_F(HostileListTest, NamesTooLongForTheirWorkFilesAreRefusedBeforeAnyRequest) {
  std::string e126;
  for (int i = 0; i < 126; ++i) e126 += "\xC3\xA9";  // é: two bytes, one UTF-16 unit
  const struct {
    std::string name;
    bool installs;
  } cases[] = {
      {std::string(251, 'n'), true},
      {std::string(252, 'n'), false},
      {std::string(255, 'n'), false},
      {std::string(300, 'n'), false},
      // 252 bytes in 126 units: too long for Linux. Windows would hold it (in its units, see
      // WindowsNames.MeasuresNamesInUtf16Units), but Wine keeps every name in the host's UTF-8,
      // where its NAME.bak takes 256 bytes: Wine cannot show it.
      {e126, false},
  };
  for (const auto& c : cases) {
    if (kWindowsNames && c.name == e126) continue;
    SCOPED_TRACE(std::to_string(c.name.size()) + " bytes");
    StartClean();
    Server().file("/" + c.name, "long");
    Server().file("/ok.txt", "fine");
    ServeFiles({"/" + c.name, "/ok.txt"});
    WriteConfig("LOGFILE=update.log\n");
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    EXPECT_FALSE(run->Downloading);  // the window shows 升级
    EXPECT_EQ(ReadFile(dir + "ok.txt"), "fine");
    if (c.installs) {
      EXPECT_EQ(ReadFile(dir + c.name), "long");
      EXPECT_EQ(Targets().size(), 4u);
      EXPECT_EQ(run->Outcome(), TRunOutcome::Updated);
    } else {
      EXPECT_EQ(Names(), (std::set<std::string>{"ok.txt", "update.log"}));
      EXPECT_EQ(Targets(), (std::vector<std::string>{"HEAD /ok.txt", "GET /ok.txt"}));
      EXPECT_EQ(run->Outcome(), TRunOutcome::PartlyUpdated);  // the version is not recorded
      EXPECT_NE(ReadFile(dir + "update.log").find(c.name + ".bak would be too long a name"),
                std::string::npos);
    }
    for (const std::string& name : {c.name, std::string("ok.txt"), std::string("update.log")})
      RemoveFile(dir + name);
  }
}

// The saved list is named after its address's last part, a query included; under the name of
// one of the updater's own files or work files it would take that file's place. Such an address
// is a failed list download: the list is not fetched, nothing is said, and every file stays.
TEST_F(HostileListTest, AListNamedLikeTheUpdatersOwnFilesIsAFailedDownload) {
  const struct {
    std::string target;  // the list's address on the server
    std::string hits;    // the file the list would have replaced
    bool refused;
  } cases[] = {
      {"/list.ini?next=/x/Config.ini", "Config.ini", true},
      {"/Config.ini", "Config.ini", true},
      {"/" + place.programName, place.programName, true},
      {"/list.ini?to=/" + place.programName, place.programName, true},
      {"/Updater.ini", "Updater.ini", true},
      {"/.updater.lock", ".updater.lock", true},
      {"/.updater-state", ".updater-state", true},
      {"/.updater-state.new", ".updater-state.new", true},
      {"/a.txt.bak", "a.txt.bak", true},
      {"/list.ini?to=/a.txt.del", "a.txt.del", true},
      {"/.bak", ".bak", true},
      // Windows folds case and drops a trailing dot: these are the same files there. On Linux
      // they are lists of their own names.
      {"/config.INI", kWindowsNames ? "Config.ini" : "config.INI", kWindowsNames},
      {"/Config.ini.", kWindowsNames ? "Config.ini" : "Config.ini.", kWindowsNames},
      {"/UPDATER.ini", kWindowsNames ? "Updater.ini" : "UPDATER.ini", kWindowsNames},
      {"/a.txt.BAK", kWindowsNames ? "a.txt.bak" : "a.txt.BAK", kWindowsNames},
  };
  const std::string list = "[INFO]\nVERSION=1.0\n";  // the installed version
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    StartClean();
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    WriteFile(dir + "a.txt", "installed a");
    for (const char* name : {"Updater.ini", "a.txt.bak", "a.txt.del"})
      WriteFile(dir + name, std::string("own ") + name);
    WriteFile(dir + place.programName, "the program");
    Server().on("*", c.target, Response{.body = list});
    const std::string config = "[UPDATE]\nLISTADDRESS=" + Server().url(c.target) +
                               "\nLOGFILE=update.log\n[INFO]\nVERSION=1.0\n";
    WriteFile(dir + "Config.ini", config);
    Click();
    EXPECT_EQ(ReadFile(dir + "Config.ini"), config);
    EXPECT_EQ(ReadFile(dir + place.programName), "the program");
    EXPECT_EQ(ReadFile(dir + "a.txt"), "installed a");
    if (!c.refused) {
      EXPECT_EQ(Messages(), std::vector<std::string>{kNoNewVersion});
      EXPECT_EQ(ReadFile(dir + c.hits), list);
      continue;
    }
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(run->Outcome(), TRunOutcome::Failed);
    EXPECT_FALSE(run->Downloading);
    EXPECT_EQ(Server().requestLines(), std::vector<std::string>{"HEAD " + c.target});
    for (const auto& e : fs::directory_iterator(dir))
      EXPECT_NE(ReadFile(e.path().string()), list) << "the list was saved as " << e.path();
    const std::string reason = observer.endReason;
    EXPECT_NE(reason.find("the list would be saved as " + dir + GetUrlFileName(c.target)),
              std::string::npos)
        << reason;
    EXPECT_NE(ReadFile(dir + "update.log").find(reason), std::string::npos);
  }
}

// The installation's own settings are no release's to replace, whatever the case of the name.
TEST_F(HostileListTest, AnEntryNamedLikeTheInstallationsSettingsIsNeverRequested) {
  std::vector<std::string> names{"Updater.ini"};
  if (kWindowsNames) names.insert(names.end(), {"UPDATER.INI", "updater.Ini"});
  const std::string settings = "[UPDATE]\nMAXRATE=100000\n";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    StartClean();
    WriteFile(dir + "Updater.ini", settings);
    Server().file("/v2/" + name, "[UPDATE]\nPROXY=http://127.0.0.1:9\n");
    Server().file("/ok.txt", "fine");
    ServeFiles({"/v2/" + name, "/ok.txt"});
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    EXPECT_EQ(ReadFile(dir + "Updater.ini"), settings);
    EXPECT_EQ(Targets(), (std::vector<std::string>{"HEAD /ok.txt", "GET /ok.txt"}));
    EXPECT_EQ(Names(), (std::set<std::string>{"Updater.ini", "ok.txt"}));
    RemoveFile(dir + "ok.txt");
  }
}

// Without a signature a list need not give SIZEn and SHA256n, but what it gives is used: a hash
// is always checked, and a value that is neither a size nor a hash refuses its entry, with the
// reason in the log, before any request.
TEST_F(HostileListTest, AMalformedSizeOrHashRefusesItsEntry) {
  const std::string good = "new a";
  const std::string hash = test_support::Sha256Hex(good);
  const struct {
    const char* what;
    std::string size, sha256;
    const char* logged;  // the reason; nullptr when the entry is taken
  } cases[] = {
      {"a size that is not a number beside a hash", "5 bytes", hash, "SIZE1 \"5 bytes\""},
      {"a negative size beside a hash", "-5", hash, "SIZE1 \"-5\""},
      {"a malformed size alone", "five", "", "SIZE1 \"five\""},
      {"a hash one digit short", "5", hash.substr(1), "is not 64 hex digits"},
      {"a hash that is not hex", "5", std::string(64, 'g'), "is not 64 hex digits"},
      {"a hash without its size", "", hash, "SHA2561 is given without SIZE1"},
      {"a size alone", "5", "", nullptr},
      {"neither", "", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartClean();
    WriteFile(dir + "a.bin", "old a");
    // Not the bytes the hash names: a list that is taken as it comes installs them anyway.
    Server().file("/a.bin", "bad a");
    Server().file("/ok.txt", "fine");
    UpdateList list("2.0");
    list.File(Server().url("/a.bin"));
    if (!c.size.empty()) list.Key("SIZE", c.size);
    if (!c.sha256.empty()) list.Key("SHA256", c.sha256);
    list.File(Server().url("/ok.txt"));
    Server().on("*", "/list.ini", Response{.body = list.Text()});
    WriteConfig("LOGFILE=update.log\n");
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    EXPECT_EQ(ReadFile(dir + "ok.txt"), "fine");
    const std::string log = ReadFile(dir + "update.log");
    if (c.logged) {
      EXPECT_EQ(ReadFile(dir + "a.bin"), "old a");
      EXPECT_EQ(Targets(), (std::vector<std::string>{"HEAD /ok.txt", "GET /ok.txt"}));
      EXPECT_EQ(run->Outcome(), TRunOutcome::PartlyUpdated);
      EXPECT_NE(log.find("refused " + Server().url("/a.bin") + ": "), std::string::npos) << log;
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    } else {
      EXPECT_EQ(ReadFile(dir + "a.bin"), "bad a");
      EXPECT_EQ(run->Outcome(), TRunOutcome::Updated);
      EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    }
    for (const char* name : {"a.bin", "ok.txt", "update.log"}) RemoveFile(dir + name);
  }
}

TEST_F(HostileListTest, TheListAndConfigIniCanBeUpdatedLikeAnyFile) {
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"list.ini", "[INFO]\nVERSION=2.0\n; the next list\n"},
      {"Config.ini",
       "[UPDATE]\nLISTADDRESS=" + Server().url("/list.ini") + "\n[INFO]\nVERSION=2.0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    Server().file(std::string("/v2/") + c.name, c.content);
    ServeFiles({std::string("/v2/") + c.name});
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    EXPECT_EQ(ReadFile(dir + c.name), c.content);
    EXPECT_TRUE(Names().empty()) << "a temporary or previous copy was left";
  }
}

TEST_F(HostileListTest, OfTenThousandKeysOnly256AreRead) {
  UpdateList list("2.0");
  for (int i = 1; i <= 10000; ++i) {
    const std::string n = std::to_string(i);
    list.File(Server().url("/f" + n), "2.0");
    if (i <= 256) Server().file("/f" + n, "file " + n);
  }
  Server().on("*", "/list.ini", Response{.body = list.Text()});
  WriteConfig();
  Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
  EXPECT_EQ(Names().size(), 256u);
  EXPECT_EQ(ReadFile(dir + "f256"), "file 256");
  EXPECT_EQ(Targets().size(), 2u * 256);
  for (const auto& t : Targets()) {
    const int n = std::stoi(t.substr(t.find("/f") + 2));
    EXPECT_LE(n, 256) << t;
  }
}

// A list is read to its end up to 1 MiB, wherever its entries stand; past that it is a
// failed list download, whatever it holds, and no file is asked for.
TEST_F(HostileListTest, AListIsReadToItsEndUpToOneMebibyte) {
  const std::string entry = "FILE1=" + Server().url("/f.bin") + "\n";
  const auto pad = [](std::size_t size) {
    std::string lines;
    for (int i = 0; lines.size() < size; ++i) lines += "PAD" + std::to_string(i) + "=xxxxxxxxxx\n";
    return lines;
  };
  constexpr std::size_t kUnder = (1u << 20) - 4096;
  constexpr std::size_t kOver = 50u << 20;
  const struct {
    const char* name;
    std::string body;
    bool read;
  } cases[] = {
      {"padding after the entries", "[UPDATEFILE]\n" + entry + "[PAD]\n" + pad(kUnder), true},
      {"padding before the entry", "[UPDATEFILE]\n" + pad(kUnder) + entry, true},
      {"one line of almost 1 MiB", "[UPDATEFILE]\n" + entry + ";" + std::string(kUnder, 'x'), true},
      {"50 MiB of padding after the entries", "[UPDATEFILE]\n" + entry + "[PAD]\n" + pad(kOver),
       false},
      {"one line of 50 MiB", "[UPDATEFILE]\n" + entry + ";" + std::string(kOver, 'x'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    Server().file("/f.bin", "new f");
    ServeList(c.body);
    Click();
    if (c.read) {
      EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
      EXPECT_EQ(ReadFile(dir + "f.bin"), "new f");
      EXPECT_EQ(fs::file_size(dir + "list.ini"), c.body.size() + 19);  // 19: the [INFO] lines
    } else {
      EXPECT_TRUE(Messages().empty());
      EXPECT_EQ(Server().count("GET", "/f.bin"), 0);
      EXPECT_LE(fs::file_size(dir + "list.ini"), std::uintmax_t{1} << 20);
    }
    RemoveFile(dir + "f.bin");
  }
}

// Bytes of every value, NUL, CR and '[' among them, from a fixed seed.
std::string Garbage(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (char& ch : out) ch = static_cast<char>(gen() & 0xff);
  return out;
}

TEST_F(HostileListTest, BinaryGarbageIsAListWithoutAVersion) {
  const std::string garbage = Garbage(64 * 1024, 7);
  Server().on("*", "/list.ini", Response{.body = garbage});
  WriteConfig();
  Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{kNoNewVersion});
  EXPECT_EQ(ReadFile(dir + "list.ini"), garbage);
  EXPECT_TRUE(Targets().empty());
}

// A 204 or 205 carries no body by its status, whatever lengths came before or with it: the
// list arrived whole and empty, which names no newer version.
TEST_F(HostileListTest, AListServedWithoutContentHasNoNewerVersion) {
  const std::string announced = UpdateList("2.0").Text();  // what the HEAD's length counts
  const struct {
    const char* what;
    Response head;
    Response get;
  } cases[] = {
      {"204 after a HEAD that announced the list", Response{.body = announced},
       Response{.status = 204, .reason = "No Content", .contentLength = false}},
      {"204 to both", Response{.status = 204, .reason = "No Content", .contentLength = false},
       Response{.status = 204, .reason = "No Content", .contentLength = false}},
      // Unlike a 204, a 205 without a length would run until the connection closes.
      {"205 after a HEAD that announced the list", Response{.body = announced},
       Response{.status = 205, .reason = "Reset Content"}},
      {"204 with a length it cannot have", Response{.body = announced},
       Response{.status = 204,
                .reason = "No Content",
                .headers = {{"Content-Length", std::to_string(announced.size())}},
                .contentLength = false}},
      {"an empty 200 after a HEAD of no bytes", Response{}, Response{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartClean();
    Server().on("HEAD", "/list.ini", c.head);
    Server().on("GET", "/list.ini", c.get);
    WriteConfig();
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{kNoNewVersion});
    EXPECT_EQ(ReadFile(dir + "list.ini"), "");
    EXPECT_TRUE(Targets().empty());
    EXPECT_EQ(run->Outcome(), TRunOutcome::UpToDate);
  }
}

TEST_F(HostileListTest, SectionsAmidBinaryGarbageAreStillFound) {
  Server().file("/f.bin", "new f");
  const std::string list = Garbage(64 * 1024, 7) + "\n" +
                           UpdateList("2.0").File(Server().url("/f.bin")).Text() + "[END]\n" +
                           Garbage(64 * 1024, 8);
  Server().on("*", "/list.ini", Response{.body = list});
  WriteConfig();
  Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
  EXPECT_EQ(ReadFile(dir + "f.bin"), "new f");
}

TEST_F(HostileListTest, OnlyTheFirstSectionAndTheFirstKeyCount) {
  const std::string a = Server().url("/a.txt"), b = Server().url("/b.txt");
  const struct {
    const char* name;
    std::string body;
    std::vector<std::string> targets;
  } cases[] = {
      {"no [UPDATEFILE] section", "[OTHER]\nFILE1=" + a + "\n", {}},
      {"FILE1 twice",
       "[UPDATEFILE]\nFILE1=" + a + "\nFILE1=" + b + "\n",
       {"HEAD /a.txt", "GET /a.txt"}},
      {"[UPDATEFILE] twice",
       "[UPDATEFILE]\nFILE1=" + a + "\n[UPDATEFILE]\nFILE2=" + b + "\n",
       {"HEAD /a.txt", "GET /a.txt"}},
      {"keys in other case", "[updatefile]\nfile1=" + b + "\n", {"HEAD /b.txt", "GET /b.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    Server().file("/a.txt", "new a");
    Server().file("/b.txt", "new b");
    ServeList(c.body);
    Click();
    EXPECT_EQ(Targets(), c.targets);
    EXPECT_EQ(Messages(),
              c.targets.empty() ? std::vector<std::string>{} : std::vector<std::string>{kSuccess});
    for (const char* name : {"a.txt", "b.txt"}) RemoveFile(dir + name);
  }
}

// Two entries of one name share NAME.bak: the second download rewrites the first one's copy.
TEST_F(HostileListTest, TwoEntriesOfOneNameNeverInstallAnIncompleteCopy) {
  const struct {
    const char* name;
    const char* second;
    std::vector<std::string> messages;
    const char* installed;
  } cases[] = {
      {"the same URL twice", "/one/a.txt", {Question("a.txt"), kSuccess}, "new a"},
      {"two URLs, both whole", "/two/a.txt", {Question("a.txt"), kSuccess}, "other a"},
      {"two URLs, the second cut off",
       "/cut/a.txt",
       {Question("a.txt"), Question("a.txt"), kSuccess},
       "old a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    WriteFile(dir + "a.txt", "old a");
    Server().file("/one/a.txt", "new a");
    Server().file("/two/a.txt", "other a");
    Server().on("*", "/cut/a.txt", Response{.body = std::string(100000, 'b'), .cutAfter = 5000});
    ServeFiles({"/one/a.txt", c.second});
    Click();
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(ReadFile(dir + "a.txt"), c.installed);
  }
}

}  // namespace
