// Update runs against a server that plays the attacker: with PUBLICKEY set, only a list signed
// by the vendor's key is followed, and with SIZEn/SHA256n only the very files it names are
// installed. Over https, only a certificate the run trusts is accepted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/CappedStream.h"
#include "support/MinisignSigner.h"
#include "support/RunFixture.h"
#include "support/Sha256Hex.h"
#include "support/ShownTexts.h"
#ifndef _WIN32
#include "support/TlsFront.h"
#endif
#include "support/UpdateList.h"
#include "trust/ListSignature.h"

using test_support::kBadSignature;
using test_support::kNoList;
using test_support::kSuccess;
using test_support::MinisignSigner;
using test_support::PathExists;
using test_support::Question;
using test_support::ReadFile;
using test_support::Response;
using test_support::RunTest;
using test_support::Server;
using test_support::Sha256Hex;
using test_support::SignatureParts;
using test_support::TObserved;
using test_support::TObservedKind;
using test_support::UpdateList;
using test_support::WriteFile;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

// One file of a release as the server holds it.
struct ReleaseFile {
  std::string name;
  std::string content;
  bool checked = true;  // the list gives SIZEn and SHA256n for it
};

// The update list for `files` under `base`, at `version`.
std::string ListText(const std::string& base, const std::vector<ReleaseFile>& files,
                     const std::string& version = "2.0") {
  UpdateList list(version);
  for (const ReleaseFile& f : files) {
    list.File(base + f.name, version);
    if (f.checked)
      list.Key("SIZE", std::to_string(f.content.size())).Key("SHA256", Sha256Hex(f.content));
  }
  return list.Text();
}

class SignedUpdateTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    answerYes = false;  // a question ends the run, so nothing after it is installed either
  }

  // A fresh start for one case of a table: the installed files back to their old copies.
  void StartClean() {
    RunTest::StartClean();
    for (const auto& e : fs::directory_iterator(app.path())) fs::remove_all(e.path());
    for (const ReleaseFile& f : release) WriteFile(app / f.name, "old " + f.name + "\n");
  }

  // Config.ini at 1.0 pointing at `listUrl`, with the given extra [UPDATE] lines.
  void WriteConfigWith(const std::string& listUrl, const std::string& extra) {
    WriteFile(app / "Config.ini",
              "[UPDATE]\nLISTADDRESS=" + listUrl + "\n" + extra + "[INFO]\nVERSION=1.0\n");
  }
  void WriteSignedConfig(const std::string& listUrl) {
    WriteConfigWith(listUrl, "PUBLICKEY=" + vendor.PublicKeyLine() + "\n");
  }

  // Serves the release's files, its list and the list's signature by the vendor.
  void ServeSignedRelease() {
    for (const ReleaseFile& f : release) Server().file("/rel/" + f.name, f.content);
    list = ListText(Server().url("/rel/"), release);
    Server().file("/rel/list.ini", list);
    Server().file("/rel/list.ini.minisig", vendor.Sign(list, true).Text());
    WriteSignedConfig(Server().url("/rel/list.ini"));
  }

  std::vector<std::string> Requests() const { return Server().requestLines(); }
  // Each installed file still holds its old copy.
  void ExpectNothingInstalled() const {
    for (const ReleaseFile& f : release)
      EXPECT_EQ(ReadFile(app / f.name), "old " + f.name + "\n") << f.name;
  }
  void ExpectInstalled() const {
    for (const ReleaseFile& f : release) EXPECT_EQ(ReadFile(app / f.name), f.content) << f.name;
  }

 public:  // the attacks of a table work on these
  MinisignSigner vendor;
  MinisignSigner stranger;
  std::vector<ReleaseFile> release{{"a.bin", std::string(3000, 'a') + "release 2.0"},
                                   {"b.bin", "b of release 2.0\n"}};
  std::string list;
};

// The list, its signature, and the first root version asked for (none on this server).
const std::vector<std::string> kListAndSignature{
    "HEAD /rel/list.ini", "GET /rel/list.ini", "GET /rel/list.ini.minisig", "GET /rel/root/1.ini"};

TEST_F(SignedUpdateTest, AttacksOnTheListEndTheRunBeforeAnyFileIsAskedFor) {
  const struct {
    const char* attack;
    std::function<void(SignedUpdateTest&)> serve;  // after the honest release is served
    const char* why;                               // what the message's reason says failed
  } cases[] = {
      {"the list altered: one FILEn URL changed",
       [](SignedUpdateTest& t) {
         std::string altered = t.list;
         const std::string honest = Server().url("/rel/a.bin");
         altered.replace(altered.find(honest), honest.size(), Server().url("/evil/a.bin"));
         Server().file("/rel/list.ini", altered);
       },
       "the list does not match its signature: it was changed after it was signed, or the "
       "signature is another list's ("},
      {"a list signed by another key",
       [](SignedUpdateTest& t) {
         Server().file("/rel/list.ini.minisig", t.stranger.Sign(t.list, true).Text());
       },
       "signed with another key: key id "},
      {"another key that claims the vendor's key id",
       [](SignedUpdateTest& t) {
         t.stranger.SetKeyId(t.vendor.KeyId());
         Server().file("/rel/list.ini.minisig", t.stranger.Sign(t.list, false).Text());
       },
       "the list does not match its signature"},
      {"the signature missing (404)",
       [](SignedUpdateTest&) {
         Server().on("*", "/rel/list.ini.minisig", Response{.status = 404, .reason = "Not Found"});
       },
       "no signature: "},
      {"the signature answered with 500",
       [](SignedUpdateTest& t) {
         Server().on(
             "*", "/rel/list.ini.minisig",
             Response{
                 .status = 500, .reason = "Error", .body = t.vendor.Sign(t.list, true).Text()});
       },
       "no signature: "},
      {"an older list's valid signature served with the new list",
       [](SignedUpdateTest& t) {
         const std::string older = ListText(Server().url("/rel/"), t.release, "1.5");
         Server().file("/rel/list.ini.minisig", t.vendor.Sign(older, true).Text());
       },
       "the list does not match its signature"},
      {"the trusted comment altered",
       [](SignedUpdateTest& t) {
         SignatureParts parts = t.vendor.Sign(t.list, true);
         parts.trustedComment += " file:other.ini";
         Server().file("/rel/list.ini.minisig", parts.Text());
       },
       "signature does not match the trusted comment"},
      {"a malformed signature",
       [](SignedUpdateTest&) {
         Server().file("/rel/list.ini.minisig", "untrusted comment: x\nnot base64\n");
       },
       "the signature is not a minisign signature: "},
      {"a signature far too long",
       [](SignedUpdateTest& t) {
         Server().file("/rel/list.ini.minisig",
                       t.vendor.Sign(t.list, true).Text() + std::string(kMaxSignatureSize, '\n'));
       },
       "no signature: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attack);
    StartClean();
    vendor = MinisignSigner();
    stranger = MinisignSigner();
    ServeSignedRelease();
    c.serve(*this);
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{kBadSignature});
    if (!observer.said.empty()) {
      EXPECT_THAT(observer.said.front().Reason, HasSubstr(c.why));
      EXPECT_THAT(observer.said.front().Reason, HasSubstr(Server().url("/rel/list.ini.minisig")));
    }
    EXPECT_EQ(Requests(), kListAndSignature);
    EXPECT_FALSE(PathExists(app / "list.ini")) << "the unverified list was kept";
    ExpectNothingInstalled();
    for (const ReleaseFile& f : release) EXPECT_FALSE(PathExists(app / (f.name + ".bak")));
  }
}

// A list published again without being signed again keeps the .minisig of the one before: the
// reason says so, from the signature's own time and the list's PUBLISHED.
TEST_F(SignedUpdateTest, ASignatureOlderThanItsListIsNamedAsTheLikelyCause) {
  const struct {
    const char* what;
    std::string published;  // the new list's PUBLISHED; the signature's time is 2023-11-14
    std::string hint;
  } cases[] = {
      {"published after the signature", "2026-12-01T00:00:00Z",
       "the signature (2023-11-14T22:13:20Z) is older than the list's PUBLISHED "
       "(2026-12-01T00:00:00Z): was its .minisig left from an earlier release?"},
      {"published before the signature", "2023-01-01T00:00:00Z",
       "it was changed after it was signed, or the signature is another list's"},
      {"no PUBLISHED", "",
       "it was changed after it was signed, or the signature is another list's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartClean();
    ServeSignedRelease();
    UpdateList newer("2.1");
    if (!c.published.empty()) newer.Info("PUBLISHED", c.published);
    newer.File(Server().url("/rel/a.bin"));
    Server().file("/rel/list.ini", newer.Text());
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{kBadSignature});
    ASSERT_FALSE(observer.said.empty());
    EXPECT_THAT(observer.said.front().Reason, HasSubstr(c.hint));
    ExpectNothingInstalled();
  }
}

TEST_F(SignedUpdateTest, AMalformedPublicKeyEndsTheRunWithoutTheSignatureOrAnyFile) {
  for (const std::string key : {"RWnot-a-key", "untrusted comment: only a comment"}) {
    SCOPED_TRACE(key);
    StartClean();
    ServeSignedRelease();
    WriteConfigWith(Server().url("/rel/list.ini"), "PUBLICKEY=" + key + "\n");
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{kBadSignature});
    EXPECT_EQ(Requests(), (std::vector<std::string>{"HEAD /rel/list.ini", "GET /rel/list.ini"}));
    EXPECT_FALSE(PathExists(app / "list.ini"));
    ExpectNothingInstalled();
  }
}

TEST_F(SignedUpdateTest, ACancelWhileTheSignatureComesShowsNothingAndKeepsNoList) {
  StartClean();
  ServeSignedRelease();
  // Headers with a length, then nothing: the run waits for the body until the cancel.
  Server().on("GET", "/rel/list.ini.minisig", Response{.body = "x", .stallAfterHeaders = true});
  During(
      [] {
        for (const auto& r : Server().requests())
          if (r.target == "/rel/list.ini.minisig") return true;
        return false;
      },
      [this] { Click(); });
  Click();
  EXPECT_TRUE(Messages().empty());
  // Cancelled, the run asks for no root either.
  EXPECT_EQ(Requests(), (std::vector<std::string>{"HEAD /rel/list.ini", "GET /rel/list.ini",
                                                  "GET /rel/list.ini.minisig"}));
  EXPECT_FALSE(PathExists(app / "list.ini"));
  ExpectNothingInstalled();
  EXPECT_FALSE(run->Downloading);  // the window shows 升级
}

// A signed list whose files are not the ones it names: each is a failed download, asked
// about at replacement and never installed.
TEST_F(SignedUpdateTest, FilesThatDoNotMatchTheSignedListAreNeverInstalled) {
  const std::string& a = release[0].content;
  std::string flipped = a;
  flipped[1234] ^= 0x08;
  const std::string olderA = std::string(2900, 'a') + "release 1.5";
  const struct {
    const char* attack;
    Response served;  // in place of a.bin
  } cases[] = {
      {"a file altered by one bit, same size", Response{.body = flipped}},
      {"an older release's file served under a current name", Response{.body = olderA}},
      {"the right file with one byte more", Response{.body = a + "x"}},
      {"the right file short of its last byte", Response{.body = a.substr(0, a.size() - 1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attack);
    StartClean();
    ServeSignedRelease();
    Server().on("*", "/rel/a.bin", c.served);
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{Question("a.bin")});
    ExpectNothingInstalled();
    EXPECT_EQ(Requests(), (std::vector<std::string>{
                              "HEAD /rel/list.ini", "GET /rel/list.ini",
                              "GET /rel/list.ini.minisig", "GET /rel/root/1.ini", "HEAD /rel/a.bin",
                              "HEAD /rel/b.bin", "GET /rel/a.bin", "GET /rel/b.bin"}));
  }
}

TEST_F(SignedUpdateTest, ABodyThatNeverEndsIsCutOneBytePastItsSize) {
  StartClean();
  ServeSignedRelease();
  // No length and no end: the body runs on until the client leaves, far past SIZEn.
  Server().on("GET", "/rel/a.bin",
              Response{.body = std::string(64 * 1024 * 1024, 'z'),
                       .contentLength = false,
                       .closeAfter = true,
                       .trickleBytes = 64 * 1024,
                       .trickleIntervalMs = 1});
  Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{Question("a.bin")});
  ExpectNothingInstalled();
  // All that reached the disk: the promised size and the one byte that showed it was too long.
  EXPECT_EQ(fs::file_size(app / "a.bin.bak"), release[0].content.size() + 1);
}

TEST_F(SignedUpdateTest, AnEntryWithoutAValidSizeAndHashIsNeitherAskedForNorInstalled) {
  const struct {
    const char* entry;
    std::function<std::string(std::string)> edit;  // applied to the signed list
  } cases[] = {
      {"neither given",
       [](std::string l) {
         const auto from = l.find("SIZE2=");
         return l.erase(from, l.find("\n", l.find("SHA2562=")) + 1 - from);
       }},
      {"a size that is not a number",
       [](std::string l) { return l.insert(l.find("SIZE2=") + 6, 1, '+'); }},
      {"a hash one digit short", [](std::string l) { return l.erase(l.find("SHA2562=") + 8, 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    StartClean();
    for (const ReleaseFile& f : release) Server().file("/rel/" + f.name, f.content);
    list = c.edit(ListText(Server().url("/rel/"), release));
    Server().file("/rel/list.ini", list);
    Server().file("/rel/list.ini.minisig", vendor.Sign(list, false).Text());
    WriteSignedConfig(Server().url("/rel/list.ini"));
    answerYes = true;  // so that a.bin, which is fine, goes in
    Click();
    answerYes = false;
    EXPECT_EQ(Messages(), (std::vector<std::string>{Question("b.bin"), kSuccess}));
    EXPECT_EQ(ReadFile(app / "a.bin"), release[0].content);
    EXPECT_EQ(ReadFile(app / "b.bin"), "old b.bin\n");
    EXPECT_EQ(Requests(),
              (std::vector<std::string>{"HEAD /rel/list.ini", "GET /rel/list.ini",
                                        "GET /rel/list.ini.minisig", "GET /rel/root/1.ini",
                                        "HEAD /rel/a.bin", "GET /rel/a.bin"}));
  }
}

TEST_F(SignedUpdateTest, ASignedReleaseInstalls) {
  for (const bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "ED" : "Ed");
    StartClean();
    ServeSignedRelease();
    Server().file("/rel/list.ini.minisig", vendor.Sign(list, prehashed).Text());
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    ExpectInstalled();
    EXPECT_EQ(ReadFile(app / "list.ini"), list);
  }
}

TEST_F(SignedUpdateTest, TheSignatureIsFetchedBesideTheListBeforeItsQuery) {
  StartClean();
  ServeSignedRelease();
  WriteSignedConfig(Server().url("/rel/list.ini?channel=beta"));
  Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
  const std::vector<std::string> requests = Requests();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[2], "GET /rel/list.ini.minisig?channel=beta");
  // Kept under the address's last part; Windows holds no '?', so there under the part before.
#ifdef _WIN32
  EXPECT_EQ(ReadFile(app / "list.ini"), list);
#else
  EXPECT_EQ(ReadFile(app / "list.ini?channel=beta"), list);
#endif
}

// Without a key, SIZEn and SHA256n still bind the download when a list gives them.
TEST_F(SignedUpdateTest, AnUnsignedListsSizeAndHashStillBindTheDownload) {
  StartClean();
  for (const ReleaseFile& f : release) Server().file("/rel/" + f.name, f.content);
  std::string flipped = release[1].content;
  flipped[0] ^= 0x01;
  Server().file("/rel/b.bin", flipped);
  Server().file("/rel/list.ini", ListText(Server().url("/rel/"), release));
  WriteConfigWith(Server().url("/rel/list.ini"), "");
  answerYes = true;
  Click();
  EXPECT_EQ(Messages(), (std::vector<std::string>{Question("b.bin"), kSuccess}));
  EXPECT_EQ(ReadFile(app / "a.bin"), release[0].content);
  EXPECT_EQ(ReadFile(app / "b.bin"), "old b.bin\n");
  for (const std::string& r : Requests()) EXPECT_EQ(r.find(".minisig"), std::string::npos) << r;
}

TEST(SignatureAddress, IsTheListsPathWithMinisigBeforeAnyQuery) {
  const struct {
    const char* list;
    const char* signature;
  } cases[] = {
      {"http://h/a/list.ini", "http://h/a/list.ini.minisig"},
      {"http://h/a/list.ini?x=1", "http://h/a/list.ini.minisig?x=1"},
      {"http://h/a/list.ini?x=1?y", "http://h/a/list.ini.minisig?x=1?y"},
      {"https://h:8443/list.ini#top", "https://h:8443/list.ini.minisig#top"},
  };
  for (const auto& c : cases) EXPECT_EQ(SignatureAddress(c.list), c.signature) << c.list;
}

// The TLS front is built on OpenSSL, which the Windows build lacks; there https is tested by the
// Windows engine runs against the https side of the loopback server.
#ifndef _WIN32
using test_support::TestCertificates;
using test_support::TlsFront;

// https against the loopback server, through a TLS front with the certificate of each case.
class HttpsUpdateTest : public SignedUpdateTest {
 protected:
  static void SetUpTestSuite() { certificates = std::make_unique<TestCertificates>(); }
  static void TearDownTestSuite() { certificates.reset(); }

  static inline std::unique_ptr<TestCertificates> certificates;
};

TEST_F(HttpsUpdateTest, ACertificateTheRunDoesNotTrustFindsNoList) {
  const TestCertificates& certs = *certificates;
  const struct {
    const char* certificate;
    std::string cert, key;
    bool caFile;  // CAFILE names the test CA
    // The client never finishes a handshake with a certificate it does not trust. The host
    // name is checked once the handshake is over, so the server may or may not have seen that
    // handshake end by the time the run has: -1, either way.
    int handshakes;
  } cases[] = {
      {"self-signed, system store", certs.selfSignedCert, certs.selfSignedKey, false, 0},
      {"self-signed, test CA in CAFILE", certs.selfSignedCert, certs.selfSignedKey, true, 0},
      {"issued by the test CA for another host name", certs.otherHostCert, certs.otherHostKey, true,
       -1},
      {"issued by the test CA, which the system store lacks", certs.serverCert, certs.serverKey,
       false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.certificate);
    StartClean();
    const TlsFront front(Server().port(), c.cert, c.key);
    for (const ReleaseFile& f : release) Server().file("/rel/" + f.name, f.content);
    Server().file("/rel/list.ini", ListText(front.url("/rel/"), release));
    WriteConfigWith(front.url("/rel/list.ini"), c.caFile ? "CAFILE=" + certs.caCert + "\n" : "");
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{kNoList});
    if (c.handshakes >= 0) {
      EXPECT_EQ(front.handshakes(), c.handshakes);
    }
    EXPECT_TRUE(Server().requests().empty()) << "a request went out over an untrusted connection";
    ExpectNothingInstalled();
  }
}

TEST_F(HttpsUpdateTest, AServerWhoseCaIsInCafileServesASignedRelease) {
  // Relative to the program's directory, and absolute.
  for (const bool relative : {true, false}) {
    SCOPED_TRACE(relative ? "relative CAFILE" : "absolute CAFILE");
    StartClean();
    fs::create_directory(app / "certs");
    fs::copy_file(certificates->caCert, app / "certs/ca.pem");
    const TlsFront front(Server().port(), certificates->serverCert, certificates->serverKey);
    for (const ReleaseFile& f : release) Server().file("/rel/" + f.name, f.content);
    list = ListText(front.url("/rel/"), release);
    Server().file("/rel/list.ini", list);
    Server().file("/rel/list.ini.minisig", vendor.Sign(list, true).Text());
    WriteConfigWith(front.url("/rel/list.ini"),
                    "PUBLICKEY=" + vendor.PublicKeyLine() + "\nCAFILE=" +
                        (relative ? std::string("certs/ca.pem") : app / "certs/ca.pem") + "\n");
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    ExpectInstalled();
    EXPECT_GE(front.handshakes(), 1);
    // list HEAD and GET, signature, the first root asked for, a HEAD and a GET per file
    EXPECT_EQ(Requests().size(), 8u);
  }
}

#endif  // _WIN32

}  // namespace

namespace {

TEST(PublicKeys, AreKeyLinesSeparatedByCommasAndEveryOneMustBeAKey) {
  const MinisignSigner a, b;
  const std::string ka = a.PublicKeyLine(), kb = b.PublicKeyLine();
  const struct {
    std::string text;
    std::size_t keys;       // how many, when they parse
    const char* failsWith;  // a part of the reason otherwise
  } cases[] = {
      {ka, 1, nullptr},
      {ka + "," + kb, 2, nullptr},
      {ka + " , \t" + kb + "\t", 2, nullptr},
      {ka + "," + ka, 2, nullptr},
      {"", 0, "key 1 of PUBLICKEY"},
      {ka + ",", 0, "key 2 of PUBLICKEY"},
      {"," + ka, 0, "key 1 of PUBLICKEY"},
      {ka + ",," + kb, 0, "key 2 of PUBLICKEY"},
      {ka + "," + kb + ",RWnot-a-key", 0, "key 3 of PUBLICKEY: public key is not base64"},
      {ka + ";" + kb, 0, "key 1 of PUBLICKEY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<minisign::TPublicKey> keys;
    const minisign::TResult r = ParsePublicKeys(c.text, keys);
    EXPECT_EQ(r.Ok(), c.failsWith == nullptr) << r.reason;
    if (c.failsWith) {
      EXPECT_NE(r.reason.find(c.failsWith), std::string::npos) << r.reason;
    } else {
      EXPECT_EQ(keys.size(), c.keys);
    }
  }
}

TEST(PublicKeys, AListSignedByAnyOfThemVerifiesAndNoOtherDoes) {
  test_support::TempDir dir;
  const std::string list = "[INFO]\nVERSION=2.0\n";
  WriteFile(dir / "list.ini", list);
  MinisignSigner oldKey, newKey, stranger, twin;
  twin.SetKeyId(oldKey.KeyId());  // another key that claims the old key's id
  std::vector<minisign::TPublicKey> keys;
  ASSERT_TRUE(
      ParsePublicKeys(
          twin.PublicKeyLine() + "," + oldKey.PublicKeyLine() + "," + newKey.PublicKeyLine(), keys)
          .Ok());
  const struct {
    const char* signer;
    const MinisignSigner& key;
    minisign::TError error;
  } cases[] = {
      {"the old key, listed after a key of the same id", oldKey, minisign::TError::None},
      {"the new key", newKey, minisign::TError::None},
      {"the key of the same id", twin, minisign::TError::None},
      {"a stranger", stranger, minisign::TError::KeyIdMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signer);
    for (const bool prehashed : {true, false}) {
      const auto r = VerifyListFile(
          test_support::TestPlatform().files.ReadText(dir / "list.ini", kMaxListSize), keys,
          c.key.Sign(list, prehashed).Text());
      EXPECT_EQ(r.error, c.error) << r.reason;
    }
  }
  // A list changed after signing fails with whichever key signed it.
  const std::string signature = newKey.Sign(list, true).Text();
  WriteFile(dir / "list.ini", list + "FILE1=http://evil/x\n");
  EXPECT_EQ(
      VerifyListFile(test_support::TestPlatform().files.ReadText(dir / "list.ini", kMaxListSize),
                     keys, signature)
          .error,
      minisign::TError::SignatureMismatch);
  keys.clear();
  EXPECT_EQ(
      VerifyListFile(test_support::TestPlatform().files.ReadText(dir / "list.ini", kMaxListSize),
                     keys, signature)
          .error,
      minisign::TError::KeyIdMismatch);
}

}  // namespace
