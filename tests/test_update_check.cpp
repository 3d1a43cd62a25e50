// A run up to the version check: finding the list, fetching it, and the verdict.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/posix/Files.h"
#include "support/ShownTexts.h"
#include "support/UpdateList.h"
#include "support/WindowFixture.h"

using test_support::kNoList;
using test_support::kNoNewVersion;
using test_support::kSuccess;
using test_support::ReadFile;
using test_support::Response;
using test_support::Server;
using test_support::Text;
using test_support::UpdateList;
using test_support::WindowTest;
using test_support::WriteFile;

namespace {

// Drives the update window from a click to the verdict on the update list. A test writes the
// config, sets the test server's answers, clicks, and then checks the message boxes, the requests,
// the saved list and the button text. The run asks for the list with HEAD, fetches it with GET,
// saves it and compares its VERSION with the configured one. A click while the run is still marked
// as downloading only resets it, so the state left by one click decides what the next one does.
class UpdateCheckTest : public WindowTest {};

TEST_F(UpdateCheckTest, WithoutConfigTheListIsNotFound) {
  Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{kNoList});
  EXPECT_EQ(dialogs[0].Caption, "自动升级");
  EXPECT_EQ(dialogs[0].Kind, TDialogKind::Message);
  EXPECT_EQ(Text(form->lbFileAddress->text()), "");
  EXPECT_EQ(ButtonText(), "升级");
  EXPECT_FALSE(form->Run().Downloading);
  EXPECT_TRUE(Server().requests().empty());
}

TEST_F(UpdateCheckTest, AListTheServerDoesNotAnswerForIsNotFetched) {
  // The last entry leaves the status at its default and adds only a Location header: that header
  // alone is enough for the list to count as missing.
  const Response refusals[] = {
      {.status = 404, .reason = "Not Found"},
      {.status = 302, .reason = "Found", .headers = {{"Location", "/elsewhere.ini"}}},
      {.headers = {{"Location", "/elsewhere.ini"}}},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.status);
    Server().reset();
    dialogs.clear();
    Server().on("*", "/list.ini", r);
    WriteConfig("/list.ini", "1.0");
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{kNoList});
    EXPECT_FALSE(FileExists(app / "list.ini"));
    EXPECT_EQ(Text(form->lbFileAddress->text()), Server().url("/list.ini"));
    EXPECT_EQ(ButtonText(), "升级");
  }
}

TEST_F(UpdateCheckTest, EqualOrOlderListVersionsAreNotNew) {
  // An empty version on either side also gives no new version, so a config without one does not
  // make 2.0 look newer.
  const struct {
    const char* local;
    const char* remote;
  } cases[] = {{"2.0", "2.0"}, {"2.1", "2.0"}, {"", "2.0"}, {"1.0", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.local) + " vs " + c.remote);
    dialogs.clear();
    const std::string list = UpdateList(c.remote).Text();
    Server().on("*", "/list.ini", Response{.body = list});
    WriteConfig("/list.ini", c.local);
    Click();
    EXPECT_EQ(Messages(), std::vector<std::string>{kNoNewVersion});
    EXPECT_EQ(ReadFile(app / "list.ini"), list);
    EXPECT_EQ(form->Run().ListFile, app / "list.ini");
    EXPECT_EQ(ButtonText(), "升级");
  }
}

TEST_F(UpdateCheckTest, TheListIsSavedUnderTheLastPartOfItsUrlQueryIncluded) {
  // The old file is 26 bytes and the new list 19, so a save that did not truncate would leave 7
  // stale bytes at the end and fail the comparison.
  WriteFile(app / "list.ini?v=2", "stale content that must go");
  Server().on("*", "/dir/list.ini", Response{.body = "[INFO]\nVERSION=1.0\n"});
  WriteConfig("/dir/list.ini?v=2", "1.0");
  Click();
  EXPECT_EQ(ReadFile(app / "list.ini?v=2"), "[INFO]\nVERSION=1.0\n");
  EXPECT_EQ(Messages(), std::vector<std::string>{kNoNewVersion});
  const auto reqs = Server().requests();
  // An assertion that stops the test, because the lines below index both requests.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method + " " + reqs[0].target, "HEAD /dir/list.ini?v=2");
  EXPECT_EQ(reqs[1].method + " " + reqs[1].target, "GET /dir/list.ini?v=2");
}

TEST_F(UpdateCheckTest, AListThatCannotBeFetchedEndsTheRunSilently) {
  // HEAD has to succeed here, otherwise the run would stop at the missing-list message and never
  // reach the failing GET.
  Server().on("HEAD", "/list.ini", Response{});
  Server().on("GET", "/list.ini", Response{.status = 500, .reason = "Broken", .body = "oops"});
  WriteConfig("/list.ini", "1.0");
  Click();
  EXPECT_TRUE(dialogs.empty());
  EXPECT_EQ(ReadFile(app / "list.ini"), "");  // the error body never lands in the list
  EXPECT_EQ(ButtonText(), "升级");
}

TEST_F(UpdateCheckTest, ANewerListWithoutFilesEndsWithoutAMessage) {
  // The version is newer, but the only entry is FILE2 with no FILE1 before it, and the run takes
  // no file from such a list.
  Server().on(
      "*", "/list.ini",
      Response{.body = "[INFO]\nVERSION=2.0\n[UPDATEFILE]\nFILE2=" + Server().url("/x") + "\n"});
  WriteConfig("/list.ini", "1.0");
  Click();
  EXPECT_TRUE(dialogs.empty());
  EXPECT_TRUE(form->Run().FileList.empty());
  EXPECT_EQ(ButtonText(), "升级");
  EXPECT_TRUE(form->isVisible());
}

TEST_F(UpdateCheckTest, AListFileThatCannotBeCreatedIsShownAndLeavesTheButtonToReset) {
  Server().on("*", "/dir/", Response{.body = UpdateList("2.0").Text()});
  WriteConfig("/dir/", "1.0");  // the name is empty: the path is the directory itself
  Click();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Kind, TDialogKind::Error);
  EXPECT_EQ(dialogs[0].Caption, "自动升级");
  EXPECT_NE(dialogs[0].Text.find(app.path()), std::string::npos) << dialogs[0].Text;
  EXPECT_NE(dialogs[0].Text.find("Is a directory"), std::string::npos) << dialogs[0].Text;
  // Unlike the endings that show a plain message, this error leaves the run marked as downloading
  // and the button on its cancel text.
  EXPECT_EQ(ButtonText(), "取消");
  EXPECT_TRUE(form->Run().Downloading);

  // Counted before the second click, so that an equal count afterwards proves the click started no
  // new run.
  const auto sent = Server().requests().size();
  Click();  // only resets
  EXPECT_EQ(ButtonText(), "升级");
  EXPECT_FALSE(form->Run().Downloading);
  EXPECT_EQ(Server().requests().size(), sent);
  EXPECT_EQ(dialogs.size(), 1u);
}

// Every box of a run is owned by the window, as its question is: the list that is missing, no
// newer version, success, and an error that left the run.
TEST_F(UpdateCheckTest, EveryBoxOfARunIsOwnedByTheWindow) {
  const struct {
    const char* what;
    // Called inside the loop after StartClean, not while the table is built, so each case sets up
    // its own answers and files.
    std::function<void()> serve;
    TDialogKind kind;
    std::string text;
  } cases[] = {
      {"no list", [] {}, TDialogKind::Message, kNoList},
      {"no newer version",
       [] { Server().on("*", "/list.ini", Response{.body = UpdateList("1.0").Text()}); },
       TDialogKind::Message, kNoNewVersion},
      {"success",
       [] {
         Server().file("/f.bin", "new f");
         Server().on("*", "/list.ini",
                     Response{.body = UpdateList("2.0").File(Server().url("/f.bin")).Text()});
       },
       TDialogKind::Message, kSuccess},
      {"an error that left the run",
       [this] {
         Server().on("*", "/list.ini", Response{.body = UpdateList("2.0").Text()});
         // Any file of that name has to go first, since a directory cannot be created where a file
         // already stands.
         std::filesystem::remove(app / "list.ini");
         std::filesystem::create_directory(app / "list.ini");  // the list cannot be saved
       },
       TDialogKind::Error, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartClean();
    if (form->Run().Downloading) Click();  // an error leaves the run to be reset
    c.serve();
    WriteConfig("/list.ini", "1.0");
    Click();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Kind, c.kind);
    // An empty text marks the error case, whose wording depends on the path and the system, so
    // only its kind and owner are checked.
    if (!c.text.empty()) {
      EXPECT_EQ(dialogs[0].Text, c.text);
    }
    EXPECT_EQ(dialogs[0].Owner, form.get());
  }
}

}  // namespace
