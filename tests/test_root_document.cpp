// The root document's parser and the signature files that hold several signatures, on texts
// alone: what is a root, what is not, and how signatures of one file are counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/MinisignSigner.h"
#include "trust/RootDocument.h"
#include "trust/SignatureSet.h"

namespace {

using test_support::MinisignSigner;

// Three keys signed with in memory, so neither files nor the minisign program are needed. Key(n)
// takes 0 to 2.
class RootDocumentTest : public testing::Test {
 protected:
  std::string Key(int n) const { return signers_[n].PublicKeyLine(); }
  // A valid root with `extra` lines after its own.
  std::string Root(const std::string& extra = {}) const {
    // `extra` follows directly after ROOTKEY1 and so still belongs to [ROOT]: Root("VERSION=4\n")
    // gives that section a second VERSION, and Root("KEY4=...") leaves KEY3 missing after KEY1 and
    // KEY2.
    return "[ROOT]\nVERSION=3\nEXPIRES=2027-12-01T00:00:00Z\nTHRESHOLD=2\nKEY1=" + Key(0) +
           "\nKEY2=" + Key(1) + "\nROOTTHRESHOLD=1\nROOTKEY1=" + Key(2) + "\n" + extra;
  }
  MinisignSigner signers_[3];
};

// The refused texts mostly differ from a valid root in a single point, so that each one tests its
// own rule. Where a line must be missing or changed rather than added, the text is written out in
// full, since Root() can only append.
TEST_F(RootDocumentTest, OnlyAWholeRootParses) {
  const std::string k0 = Key(0), k1 = Key(1), k2 = Key(2);
  const struct {
    const char* name;
    std::string text;
    bool parses;
  } cases[] = {
      {"a root", Root(), true},
      {"other sections and comments around it",
       "; vendor's root\n[NOTES]\nA=b\n" + Root() + "# end\n", true},
      {"names in lower case, CRLF",
       "[root]\r\nversion=1\r\nexpires=2027-12-01T00:00:00Z\r\nthreshold=1\r\nkey1=" + k0 +
           "\r\nrootthreshold=1\r\nrootkey1=" + k0 + "\r\n",
       true},
      {"no [ROOT]", "[INFO]\nVERSION=1\n", false},
      {"two [ROOT] sections", Root("[ROOT]\n"), false},
      {"VERSION given twice", Root("VERSION=4\n"), false},
      {"VERSION=0",
       "[ROOT]\nVERSION=0\nEXPIRES=2027-12-01T00:00:00Z\nTHRESHOLD=1\nKEY1=" + k0 +
           "\nROOTTHRESHOLD=1\nROOTKEY1=" + k0 + "\n",
       false},
      {"no EXPIRES",
       "[ROOT]\nVERSION=1\nTHRESHOLD=1\nKEY1=" + k0 + "\nROOTTHRESHOLD=1\nROOTKEY1=" + k0 + "\n",
       false},
      {"EXPIRES not a date",
       "[ROOT]\nVERSION=1\nEXPIRES=next year\nTHRESHOLD=1\nKEY1=" + k0 +
           "\nROOTTHRESHOLD=1\nROOTKEY1=" + k0 + "\n",
       false},
      {"THRESHOLD above its keys",
       "[ROOT]\nVERSION=1\nEXPIRES=2027-12-01T00:00:00Z\nTHRESHOLD=2\nKEY1=" + k0 +
           "\nROOTTHRESHOLD=1\nROOTKEY1=" + k0 + "\n",
       false},
      {"THRESHOLD=0",
       "[ROOT]\nVERSION=1\nEXPIRES=2027-12-01T00:00:00Z\nTHRESHOLD=0\nKEY1=" + k0 +
           "\nROOTTHRESHOLD=1\nROOTKEY1=" + k0 + "\n",
       false},
      {"no ROOTKEY",
       "[ROOT]\nVERSION=1\nEXPIRES=2027-12-01T00:00:00Z\nTHRESHOLD=1\nKEY1=" + k0 +
           "\nROOTTHRESHOLD=1\n",
       false},
      {"a gap in the keys", Root("KEY4=" + k2 + "\n"), false},
      {"a key numbered with a leading zero", Root("KEY03=" + k2 + "\n"), false},
      {"KEY0", Root("KEY0=" + k2 + "\n"), false},
      {"one key twice",
       "[ROOT]\nVERSION=1\nEXPIRES=2027-12-01T00:00:00Z\nTHRESHOLD=2\nKEY1=" + k0 + "\nKEY2=" + k0 +
           "\nROOTTHRESHOLD=1\nROOTKEY1=" + k0 + "\n",
       false},
      {"a key that is none", Root("KEY3=RWnot-a-key\n"), false},
      {"a line without '='", Root("KEY3\n"), false},
      {"a section line without its ']'", Root("[NEXT\n"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new document for each case, so nothing parsed earlier can show through.
    TRootDocument root;
    const minisign::TResult r = ParseRootDocument(c.text, root);
    EXPECT_EQ(r.Ok(), c.parses) << r.reason;
    if (!c.parses) {
      // Every refusal must say that the root document is at fault, whichever rule was broken.
      EXPECT_NE(r.reason.find("root document: "), std::string::npos) << r.reason;
    }
  }
  // The table only asks whether a text parses. Here the values are checked too: two list keys with
  // a threshold of 2 and one root key with a threshold of 1, kept apart.
  TRootDocument root;
  ASSERT_TRUE(ParseRootDocument(Root(), root).Ok());
  EXPECT_EQ(root.version, 3);
  EXPECT_EQ(root.threshold, 2u);
  EXPECT_EQ(root.keys.size(), 2u);
  EXPECT_EQ(root.rootThreshold, 1u);
  EXPECT_EQ(root.rootKeys.size(), 1u);
}

// Parsing and counting are separate steps: ParseSignatures judges the form of the whole file, then
// SignersOf counts the distinct trusted keys whose signature fits the text.
TEST_F(RootDocumentTest, EachKeyCountsOnceHoweverOftenItSigns) {
  const std::string text = "the signed text\n";
  // Only signers 0 and 1 are trusted. Signer 2 is left out on purpose and plays the stranger.
  std::vector<minisign::TPublicKey> keys(2);
  ASSERT_TRUE(minisign::ParsePublicKey(Key(0), keys[0]).Ok());
  ASSERT_TRUE(minisign::ParsePublicKey(Key(1), keys[1]).Ok());
  // `over` is the text actually signed, which lets a case sign something other than the text that
  // is verified later.
  const auto sig = [&](int n, const std::string& over) {
    return signers_[n].Sign(over, true).Text();
  };
  // A signature that is well formed but by a stranger or over another text just does not count. A
  // malformed file fails as a whole: the first signature is good in both of those cases, and still
  // 0 signers are expected.
  const struct {
    const char* name;
    std::string file;
    bool parses;
    std::size_t signers;
  } cases[] = {
      {"one signature", sig(0, text), true, 1},
      {"two keys", sig(0, text) + sig(1, text), true, 2},
      {"one key twice", sig(0, text) + sig(0, text), true, 1},
      {"a key that is not trusted beside one that is", sig(2, text) + sig(1, text), true, 1},
      {"another text's signature beside a good one", sig(0, "other\n") + sig(1, text), true, 1},
      {"CRLF lines", sig(0, text) + signers_[1].Sign(text, true).Text("\r\n"), true, 2},
      {"a signature cut short", sig(0, text) + sig(1, text).substr(0, 40), false, 0},
      {"a blank line between", sig(0, text) + "\n" + sig(1, text), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<minisign::TSignature> parsed;
    const minisign::TResult r = ParseSignatures(c.file, parsed);
    // ASSERT, as a count taken after an unexpected parse result would say nothing.
    ASSERT_EQ(r.Ok(), c.parses) << r.reason;
    // This runs after a failed parse too, which checks that no signature from the good part of a
    // broken file is left behind to be counted.
    EXPECT_EQ(SignersOf(keys, parsed, text).keys.size(), c.signers);
  }
}

}  // namespace
